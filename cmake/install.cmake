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

# The manual page, the package's changelog compressed as Debian has them: gzip -9
# without a name or a time in the header (-n), so that every build makes the same
# bytes.
find_program(ZUM_GZIP gzip REQUIRED)
set(zum_compressed ${CMAKE_BINARY_DIR}/compressed)
function(zum_compressed_copy source name out_var)
  set(copy ${zum_compressed}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zum_compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${ZUM_GZIP} -9nf ${copy}
    DEPENDS ${source} COMMENT "Compressing ${name}" VERBATIM)
  set(${out_var} ${copy}.gz PARENT_SCOPE)
endfunction()
zum_compressed_copy(${PROJECT_SOURCE_DIR}/docs/zum.1 zum.1 zum_manual_page)
zum_compressed_copy(${PROJECT_SOURCE_DIR}/packaging/changelog changelog zum_changelog)
add_custom_target(zum_compressed_files ALL DEPENDS ${zum_manual_page} ${zum_changelog})
install(FILES ${zum_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What only the Debian package carries (component debian, left out of a plain
# cmake --install): its changelog, its copyright file and its lintian overrides.
install(FILES ${zum_changelog} ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zum COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides RENAME zum
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
