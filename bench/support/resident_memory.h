#pragma once

namespace mebrix::bench {

// The process's resident memory now, in MiB (0 where the system does not tell).
double residentMegabytes();

} // namespace mebrix::bench
