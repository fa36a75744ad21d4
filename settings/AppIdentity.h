// The program's name, signature, version and rights notice.
#ifndef APP_IDENTITY_H
#define APP_IDENTITY_H

extern const char* const gAppSignature;
extern const char* const gAppName;
extern const char* const gAppVer;
// Followed directly by the maker's name in the rights notice.
extern const char* const gCrightPrfx;
// The maker's web page, opened by the Help menu; the setting's default.
extern const char* const gAuthorWebDefault;

#endif
