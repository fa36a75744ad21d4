// Misbehaviour on purpose, in a build of the reader made only for tests.
#ifndef NORPA_FAULTS_H
#define NORPA_FAULTS_H

#include <string>

namespace norpa
{

// The fault to act out: NORPA_WORKER_FAULT, else the first word of the file that
// NORPA_WORKER_FAULT_FILE names (so a running program's readers can change), else "".
// Read before the reader is confined.
std::string FaultToActOut();
// Acts out the fault once the reader is confined: "spin", "sleep" (as in a deadlock), "crash",
// "litter" (part files in the destination, then a crash), "complain" (a line and 8 MiB on its
// standard error, then an end without an answer), "allocate", "escape" (tries to leave its
// confinement and reports, in *report, what it got), "plant" (links in the destination to
// NORPA_PLANT_TARGET and its "victim") or "terminal" (tries to type into, write on and
// truncate descriptors 0-2, and reports). Returns false when there is no fault to act
// out.
bool ActOutFault(const std::string& fault, int destFd, std::string* report);

} // namespace norpa

#endif
