// Reading ZUM.CFG: two fields, the archive directory and the comment file.
#include "driver/config.h"

#include "driver/literals.h"

namespace zum {

void config_read(Runtime& rt, BatchVariables& vars) {
    at(rt, kSiteConfigLiteral);
    StrValue name = str_of(rt, kConfigName);
    at(rt, kSiteConfigOpen);
    file_open_input(rt, name, kConfigFile);
    at(rt, kSiteConfigDir);
    str_assign(rt, vars.archive_dir, file_read_field(rt, kConfigFile));
    at(rt, kSiteConfigComment);
    str_assign(rt, vars.comment_path, file_read_field(rt, kConfigFile));
    at(rt, kSiteConfigClose);
    file_close(rt, kConfigFile);
}

}  // namespace zum
