// Misbehaviour on purpose, in a build of the reader made only for tests.
#ifndef NORPA_FAULTS_H
#define NORPA_FAULTS_H

#include <string>

namespace norpa
{

// Acts out the fault named by NORPA_WORKER_FAULT once the reader is confined: "spin",
// "crash", "litter" (part files in the destination, then a crash), "allocate", or "escape" (tries to leave its confinement and reports, in
// *report, what it got). Returns false when there is no fault to act out.
bool ActOutFault(int destFd, std::string* report);

} // namespace norpa

#endif
