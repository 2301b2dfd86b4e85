// DOSBox as a DOS machine of the tests: a configuration file per run, DOSBox started
// headless through the shell under a time limit.
#include "tests/dos/dosbox.h"

#include <sys/wait.h>

#include <cstdlib>
#include <utility>

namespace zum::test {

DosBox::DosBox(const TempFolder& drive_c, DosBoxSettings settings) : DosPc(drive_c), settings_(std::move(settings)) {}

bool DosBox::run(const std::vector<std::string>& batch_lines) {
    drive_c_.write("RUN.BAT", batch_file({"set PATH=C:\\BIN;Z:\\"}, batch_lines));
    // DOSBox reads its settings from here; [autoexec] mounts the folders, runs the
    // batch file and leaves.
    std::string mounts = "mount c \"" + drive_c_.path().string() + "\"\n";
    if (settings_.drive_d != nullptr) mounts += "mount d \"" + settings_.drive_d->path().string() + "\"\n";
    const std::string config =
        "[sdl]\nfullscreen=false\n[dosbox]\nmachine=" + settings_.machine +
        "\nmemsize=16\n"
        "[cpu]\ncore=normal\ncputype=auto\ncycles=" +
        settings_.cycles +
        "\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
        "[autoexec]\n" +
        mounts + "c:\ncall RUN.BAT\nexit\n";
    const auto config_path = home_.write("dosbox.conf", config);
    const std::string command = "cd " + shell_quoted(home_.path()) + " && HOME=" + shell_quoted(home_.path()) +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " ZUM_DOSBOX " -conf " +
                                shell_quoted(config_path) + " -exit > dosbox.log 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string DosBox::diagnostics() const { return "DOSBox said:\n" + file_bytes(home_.path() / "dosbox.log"); }

}  // namespace zum::test
