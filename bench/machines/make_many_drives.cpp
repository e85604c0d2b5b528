// make_many_drives <count> <file>: writes a simulated machine of <count> drives (copies of
// the sample machine's drives) for KALVEX_MACHINE, e.g. for the load test at scale.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/machines/many_drives.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_many_drives <count 1-256> <file>\n");
    return 2;
  }
  try {
    std::string text = kalvex::bench::ManyDrivesMachineJson(kalvex::bench::ShippedSampleJson(),
                                                            std::atoi(argv[1]));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_many_drives: %s\n", e.what());
    return 1;
  }
  return 0;
}
