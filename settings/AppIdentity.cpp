/*
 * Defines the identity strings; VA_VERSION must expand to a string literal, as it is joined at
 * compile time.
 */
#include "AppIdentity.h"

const char* const gAppSignature = "application/x-vnd.KORVEL-VintoroArchiver";
const char* const gAppName = "ヴィントロアーカイバ";
const char* const gAppVer = "Ver " VA_VERSION;
const char* const gCrightPrfx = "Copyright (C) 2026 ";
const char* const gAuthorWebDefault = "https://korvel.example.org/varchiver/";
