// Path splitting and small edits of zero-terminated byte strings.
#ifndef STRING_UTILS_H
#define STRING_UTILS_H

#include <string>

std::string extract_file_name(const std::string& path);
std::string extract_file_path(const std::string& path);
std::string extract_file_body(const std::string& path);
std::string add_ext(const std::string& path, const std::string& ext);
std::string reext(const std::string& path, const std::string& ext);

// Buffer forms: dst must be large enough. Positions are 1-based.
int trimright(char* dst, const char* src);
int trimleft(char* dst, const char* src);
int trim(char* dst, const char* src);
int mid(char* dst, const char* src, int start, int count);
int instr(const char* str, const char* pattern, int start);
int repstr(char* dst, const char* src, const char* pattern, const char* replacement, int start);
char* reext(const char* src, const char* ext, char* dst);

#endif
