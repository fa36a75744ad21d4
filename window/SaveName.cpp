/*
 * Compares the end of a file name with format suffixes, ignoring case, and adds or cuts on the
 * result. Switching formats cuts first, so "a.zip" becomes "a.lzh" and not "a.zip.lzh".
 */
#include "SaveName.h"

#include <strings.h>

namespace save_name
{
namespace
{
// The length of ".suffix" when name ends in it with something before it, else 0.
size_t dotted_end(const std::string& name, const std::string& suffix)
{
	size_t length = suffix.size() + 1;
	// The dot is counted, so for "zip" the length is 4 and a bare ".zip" does not match.
	if (suffix.empty() || name.size() <= length)
		return 0;
	size_t at = name.size() - length;
	if (name[at] != '.' || strcasecmp(name.c_str() + at + 1, suffix.c_str()) != 0)
		return 0;
	return length;
}
} // namespace

std::string with_suffix(const std::string& name, const std::vector<std::string>& suffixes)
{
	if (name.empty() || suffixes.empty() || suffixes.front().empty())
		return name;
	for (const std::string& suffix : suffixes) {
		if (dotted_end(name, suffix) > 0)
			return name;
	}
	return name + "." + suffixes.front();
}

std::string stem_of(const std::string& name, const std::vector<std::string>& known)
{
	// The order of the list does not matter: with "gz" and "tar.gz" known, "a.tar.gz" loses 7
	// characters.
	size_t longest = 0;
	for (const std::string& suffix : known) {
		size_t length = dotted_end(name, suffix);
		if (length > longest)
			longest = length;
	}
	return name.substr(0, name.size() - longest);
}

std::string switch_suffix(const std::string& name, const std::vector<std::string>& known,
                          const std::vector<std::string>& chosen)
{
	if (name.empty())
		return name;
	return with_suffix(stem_of(name, known), chosen);
}
} // namespace save_name
