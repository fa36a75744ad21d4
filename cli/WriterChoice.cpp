/*
 * Picks the add-on and format that will write an archive. writable_formats asks each archiver for
 * its output formats and looks up their suffixes in the MIME database; choose_writer then scores
 * each format against the request and keeps the best. A score is a matched length, with 0 meaning
 * no match.
 */
#include "WriterChoice.h"

#include <string.h>
#include <strings.h>

#include <Message.h>
#include <MimeType.h>

#include "TNorpaArchiver.h"

namespace cli
{

namespace
{

std::vector<std::string> extensions_of(const translation_format& format)
{
	std::vector<std::string> extensions;
	// The MIME field is a fixed-size array, so strnlen bounds the read even if no terminator is
	// there.
	std::string type(format.MIME, strnlen(format.MIME, sizeof(format.MIME)));
	BMimeType mime;
	BMessage found;
	// A type the database does not know yields no suffixes; such a format can then be chosen by
	// its name only.
	if (mime.SetTo(type.c_str()) != B_OK || mime.GetFileExtensions(&found) != B_OK)
		return extensions;
	const char* extension = NULL;
	for (int32 i = 0; found.FindString("extensions", i, &extension) == B_OK; i++) {
		if (extension != NULL && extension[0] != '\0')
			extensions.push_back(extension);
	}
	return extensions;
}

// The length of ".suffix" when name ends in it after something, else 0.
size_t suffix_length(const std::string& name, const std::string& suffix)
{
	// The length includes the dot: "a.zip" with "zip" gives 4, with the dot found at index 1. A
	// bare ".zip" gives 0, having nothing before the suffix.
	size_t length = suffix.size() + 1;
	if (suffix.empty() || name.size() <= length)
		return 0;
	size_t at = name.size() - length;
	if (name[at] != '.' || strcasecmp(name.c_str() + at + 1, suffix.c_str()) != 0)
		return 0;
	return length;
}

} // namespace

std::vector<WriterChoice> writable_formats(const std::vector<TNorpaArchiver*>& archivers)
{
	std::vector<WriterChoice> formats;
	for (TNorpaArchiver* archiver : archivers) {
		int32 count = 0;
		const translation_format* out = archiver->OutputFormats(&count);
		for (int32 i = 0; out != NULL && i < count; i++) {
			WriterChoice choice;
			choice.archiver = archiver;
			choice.name.assign(out[i].name, strnlen(out[i].name, sizeof(out[i].name)));
			choice.extensions = extensions_of(out[i]);
			formats.push_back(choice);
		}
	}
	return formats;
}

bool choose_writer(const std::vector<TNorpaArchiver*>& archivers, const std::string& target,
                   const std::string& format, WriterChoice* choice)
{
	std::vector<WriterChoice> formats = writable_formats(archivers);
	// Points into formats, which must not change until the winner has been copied out.
	const WriterChoice* best = NULL;
	size_t bestLength = 0;
	for (const WriterChoice& candidate : formats) {
		size_t length = 0;
		if (!format.empty()) {
			// A match on the format's own name outranks a match on a suffix, however long.
			if (strcasecmp(candidate.name.c_str(), format.c_str()) == 0)
				length = SIZE_MAX;
			for (const std::string& extension : candidate.extensions) {
				// Both ".zip" and "zip" are accepted.
				std::string bare = format[0] == '.' ? format.substr(1) : format;
				if (strcasecmp(extension.c_str(), bare.c_str()) == 0)
					length = std::max(length, extension.size() + 1);
			}
		} else {
			// For "x.tar.gz", the suffix "gz" scores 3 and "tar.gz" scores 7, so the more specific
			// format wins.
			for (const std::string& extension : candidate.extensions)
				length = std::max(length, suffix_length(target, extension));
		}
		if (length == 0)
			continue;
		// The name comparison is strict, so on a full tie the format met first, in load order,
		// stays.
		if (best == NULL || length > bestLength ||
		    (length == bestLength && candidate.name.size() < best->name.size())) {
			best = &candidate;
			bestLength = length;
		}
	}
	if (best == NULL)
		return false;
	*choice = *best;
	return true;
}

} // namespace cli
