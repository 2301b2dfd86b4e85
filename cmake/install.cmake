# Where zum, its archiver stand-in and its manual page are installed.
#
# The built-in command interpreter looks for PKZIP.EXE in the current folder, on
# PATH and last in the folder of the host program itself, which the program reads
# from /proc/self/exe and so finds behind any link. The real program therefore lies
# in its own folder with the stand-in beside it, libexec/zum/zum and
# libexec/zum/PKZIP.EXE, and bin/zum is a relative link to it: no upper-case EXE
# lands in bin/, and the stand-in is found wherever the tree is installed.
include(GNUInstallDirs)

set(ZUM_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/zum)

install(TARGETS zum RUNTIME DESTINATION ${ZUM_INSTALL_PROGRAM_DIR})
if(TARGET pkzip)
  install(TARGETS pkzip RUNTIME DESTINATION ${ZUM_INSTALL_PROGRAM_DIR})
endif()

# The link is made in the build tree and installed as a link (file(INSTALL) keeps
# links as they are), so DESTDIR, --prefix and the package all get the same one.
file(RELATIVE_PATH zum_link_target
     /${CMAKE_INSTALL_BINDIR} /${ZUM_INSTALL_PROGRAM_DIR}/zum)
set(zum_link ${CMAKE_BINARY_DIR}/install-link/zum)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-link)
file(CREATE_LINK ${zum_link_target} ${zum_link} SYMBOLIC)
install(FILES ${zum_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/docs/zum.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
