# The Debian package, made by cpack in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(ZUM_PACKAGE_MAINTAINER "The zum project <maintainers@users.noreply.c-seed-046bda64.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_VENDOR "The zum project")
set(CPACK_PACKAGE_CONTACT "${ZUM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamps one comment onto every ZIP archive of a folder")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zum is a small DOS text-mode utility run on an emulated PC whose drives are\n"
    "host folders. It reads the folder of the archives and a comment file from\n"
    "ZUM.CFG and runs its archiver stand-in, PKZIP.EXE, on every *.ZIP there so\n"
    "that each archive carries the comment.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# One package with everything: the files of every install and those of the
# package alone (cmake/install.cmake).
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# The changelog's newest entry must be this version: lintian holds the package to it.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog zum_changelog_top LIMIT_COUNT 1)
if(NOT zum_changelog_top MATCHES "^zum \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${zum_changelog_top}\", not version ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZUM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package carries the programs without their debugging information.
set(CPACK_STRIP_FILES ON)
# The libraries the programs link against become the package's dependencies.
find_program(ZUM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZUM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The control files get the permissions that Debian asks for.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
