/*
 * Cuts the base folder off the front of a path purely as text, without asking the disk, and sets
 * *name only when the rest has no ".." component.
 */
#include "StoredName.h"

namespace norpa
{

bool NameBelow(const std::string& path, const std::string& base, std::string* name)
{
	std::string folder = base;
	while (!folder.empty() && folder.back() == '/')
		folder.pop_back();
	std::string rest;
	if (folder.empty())
		rest = path; // the root folder, or no base at all
	else if (path == folder)
		rest.clear();
	else if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
	         path[folder.size()] == '/')
		rest = path.substr(folder.size() + 1);
	else
		return false;
	// Extra slashes go too: "/a/tree//x" below "/a/tree/" is stored as "x".
	size_t start = rest.find_first_not_of('/');
	rest = start == std::string::npos ? std::string() : rest.substr(start);
	for (size_t at = 0; at <= rest.size();) {
		size_t end = rest.find('/', at);
		if (end == std::string::npos)
			end = rest.size();
		if (rest.compare(at, end - at, "..") == 0 && end - at == 2)
			return false;
		at = end + 1;
	}
	*name = rest;
	return true;
}

} // namespace norpa
