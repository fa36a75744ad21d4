// Where the executable lives, worked out from the launch path on every start.
#ifndef T_APP_PRIVACY_H
#define T_APP_PRIVACY_H

#include <string>

class TAppPrivacy
{
public:
	TAppPrivacy();

	void AnaExePath(const char* path);
	std::string ExePath() const;
	std::string ExeName() const;

	std::string ExeFileName;
	std::string ExeFolderPath;
};

#endif
