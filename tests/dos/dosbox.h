// Running DOS programs under DOSBox for the tests: the folders mounted as drives C
// and D, a batch file run from a generated configuration, headless and under a
// time limit.
#pragma once

#include <string>
#include <vector>

#include "tests/dos/dos_pc.h"

namespace zum::test {

struct DosBoxSettings {
    const TempFolder* drive_d = nullptr;
    // DOSBox's machine: svga_s3, vgaonly, ega, cga, hercules ...
    std::string machine = "svga_s3";
    std::string cycles = "max";
};

class DosBox : public DosPc {
public:
    explicit DosBox(const TempFolder& drive_c, DosBoxSettings settings = {});
    bool run(const std::vector<std::string>& batch_lines) override;
    std::string diagnostics() const override;

private:
    DosBoxSettings settings_;
    TempFolder home_;  // DOSBox's own files, one folder per machine
};

}  // namespace zum::test
