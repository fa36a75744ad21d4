/*
 * Splits the launch path into file name and folder, which the getters return as copies.
 */
#include "TAppPrivacy.h"

#include <StringUtils.h>

TAppPrivacy::TAppPrivacy() = default;

void TAppPrivacy::AnaExePath(const char* path)
{
	// A std::string must not be built from null.
	std::string launchPath(path != nullptr ? path : "");
	ExeFileName = extract_file_name(launchPath);
	ExeFolderPath = extract_file_path(launchPath);
}

std::string TAppPrivacy::ExePath() const
{
	return ExeFolderPath;
}

std::string TAppPrivacy::ExeName() const
{
	return ExeFileName;
}
