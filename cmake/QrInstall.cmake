# What `cmake --install` lays out under the prefix (any prefix, with or without DESTDIR):
#
#   lib/quarnel/Quarnel, lib/quarnel/Tabrix     the programs, in a private folder (the application starts the
#                                               table server from its own folder)
#   bin/quarnel                                 the command users type: a relative link to lib/quarnel/Quarnel
#   lib/quarnel/quarnel-cli, bin/quarnel-cli    the program without windows (the driver qrdriver), linked the
#                                               same way; it starts the table server from its own folder too
#   share/quarnel/Quarnel.htb, images/, samples/ the help book, the images and the sample tables, found by
#                                               the program from its own folder (common/data_folders.h)
#   share/man/man1/quarnel.1, quarnel-cli.1     the manual pages
#   share/metainfo/com.orvane.quarnel.metainfo.xml   the description software centres show (AppStream)
#   share/applications/quarnel.desktop          the desktop entry (opens ".qnl" documents)
#   share/mime/packages/quarnel.xml             the document type "application/x-quarnel" for "*.qnl"
#   share/icons/hicolor/<n>x<n>/apps/quarnel.png, scalable/apps/quarnel.svg   the program's icon
#
# Nothing in the tree names the build or source folder, so the installed tree can be moved as a whole.
# Only the programs and their data are installed: the developer tools, tests and benchmarks are not.

# A relative link bin/<name> -> ../lib/quarnel/<program>, made at install time under the prefix given then.
function(qr_install_command_link name program)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${name}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"../lib/quarnel/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ../lib/quarnel/${program}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
  ")
endfunction()

set(QR_INSTALL_PROGRAM_DIR "lib/quarnel")
set(QR_INSTALL_DATA_DIR "share/quarnel")
set(QR_LINUX_DIR "${CMAKE_SOURCE_DIR}/resources/linux")

if(TARGET tabrix)
  install(TARGETS tabrix RUNTIME DESTINATION ${QR_INSTALL_PROGRAM_DIR})
endif()

if(TARGET Quarnel)
  install(TARGETS Quarnel RUNTIME DESTINATION ${QR_INSTALL_PROGRAM_DIR})
  install(FILES ${QR_HELP_BOOK} DESTINATION ${QR_INSTALL_DATA_DIR})
  qr_install_command_link(quarnel Quarnel)
endif()

if(TARGET qrdriver)
  install(PROGRAMS $<TARGET_FILE:qrdriver> DESTINATION ${QR_INSTALL_PROGRAM_DIR} RENAME quarnel-cli)
  qr_install_command_link(quarnel-cli quarnel-cli)
  install(FILES "${QR_LINUX_DIR}/quarnel-cli.1" DESTINATION share/man/man1)
endif()

install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/quarnel/images" DESTINATION ${QR_INSTALL_DATA_DIR}
        FILES_MATCHING PATTERN "*.png")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/samples/" DESTINATION ${QR_INSTALL_DATA_DIR}/samples)
install(FILES "${QR_LINUX_DIR}/quarnel.1" DESTINATION share/man/man1)
install(FILES "${QR_LINUX_DIR}/quarnel.desktop" DESTINATION share/applications)
install(FILES "${QR_LINUX_DIR}/quarnel.xml" DESTINATION share/mime/packages)
install(FILES "${QR_LINUX_DIR}/com.orvane.quarnel.metainfo.xml" DESTINATION share/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES "${QR_LINUX_DIR}/icons/${size}x${size}/quarnel.png"
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES "${QR_LINUX_DIR}/icons/quarnel.svg" DESTINATION share/icons/hicolor/scalable/apps)
