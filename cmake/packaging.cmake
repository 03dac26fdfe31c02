# The installable package: `cpack` in the build folder makes kestrova_<version>_amd64.deb
# (scripts/package.sh does the set-up, the build and cpack). What it holds:
#   /usr/bin/kestrova                                   the program
#   /usr/share/applications/<id>.desktop                the desktop menu entry (Office)
#   /usr/share/icons/hicolor/<n>x<n>/apps/kestrova.png  the icon, drawn by the program's own
#                                                       code (ShellArt) at build time
#   /usr/share/metainfo/<id>.metainfo.xml               AppStream metadata
#   /usr/share/man/man1/kestrova.1.gz, /usr/share/doc/kestrova/{copyright,changelog.gz}
#
# The program's own libraries (src/*) are static: the executable carries them, so nothing
# is installed beside it and it needs no RUNPATH. The libraries it links from the system
# (Qt, SQLite, libpq, libsodium, libxlsxwriter, ...) become the package's Depends through
# dpkg-shlibdeps, so a library added to the build is declared without a hand-kept list.
# What the program loads at run time without linking it is named by hand: Qt's platform
# plugins, Qt's Chinese translations (the standard buttons), and the CJK fonts.

include(GNUInstallDirs)

# The day this version was released: the AppStream release and the package's changelog.
set(KESTROVA_RELEASE_DATE "2026-12-17")
# The icon sizes installed under share/icons/hicolor.
set(KESTROVA_ICON_SIZES 16 22 24 32 48 64 128 256)

set(KESTROVA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KESTROVA_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)

# Installed files and folders are world-readable whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kestrova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# qt_standard_project_setup() gives programs the install RUNPATH $ORIGIN:$ORIGIN/../lib, for
# libraries installed beside them. There are none: the program's own libraries are inside
# it, and the system's are found in the system's folders. The installed program carries
# no RUNPATH, and no path of the build tree.
set_target_properties(kestrova PROPERTIES INSTALL_RPATH "")
# The program's relocations are resolved at start and then made read-only.
target_link_options(kestrova PRIVATE LINKER:-z,relro LINKER:-z,now)

# The icon, written by a small program that draws it as the program does.
add_executable(kestrova_iconrender ${KESTROVA_PACKAGING_DIR}/iconrender.cpp)
target_link_libraries(kestrova_iconrender PRIVATE kestrova_shell)
set(icon_files)
foreach(size IN LISTS KESTROVA_ICON_SIZES)
  list(APPEND icon_files ${KESTROVA_PACKAGE_FILES}/icons/${size}x${size}/apps/kestrova.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:kestrova_iconrender> ${KESTROVA_PACKAGE_FILES}/icons ${KESTROVA_ICON_SIZES}
  DEPENDS kestrova_iconrender
  COMMENT "Drawing the program's icon"
  VERBATIM)

configure_file(${KESTROVA_PACKAGING_DIR}/kestrova.desktop.in
               ${KESTROVA_PACKAGE_FILES}/${KESTROVA_APP_ID}.desktop COPYONLY)
configure_file(${KESTROVA_PACKAGING_DIR}/kestrova.metainfo.xml.in
               ${KESTROVA_PACKAGE_FILES}/${KESTROVA_APP_ID}.metainfo.xml @ONLY)
execute_process(COMMAND date -u -R -d "${KESTROVA_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE KESTROVA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${KESTROVA_PACKAGING_DIR}/changelog.in ${KESTROVA_PACKAGE_FILES}/changelog @ONLY)

# Debian keeps manual pages and changelogs compressed, without a name or time stamp inside.
set(gzipped)
foreach(pair "${KESTROVA_PACKAGING_DIR}/kestrova.1|kestrova.1.gz"
             "${KESTROVA_PACKAGE_FILES}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${KESTROVA_PACKAGE_FILES}/${to}
                     COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${from} ${KESTROVA_PACKAGE_FILES}/${to}
                     DEPENDS ${from}
                     VERBATIM)
  list(APPEND gzipped ${KESTROVA_PACKAGE_FILES}/${to})
endforeach()

add_custom_target(kestrova_package_files ALL DEPENDS ${icon_files} ${gzipped})

install(FILES ${KESTROVA_PACKAGE_FILES}/${KESTROVA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KESTROVA_PACKAGE_FILES}/${KESTROVA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${KESTROVA_PACKAGE_FILES}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${KESTROVA_PACKAGE_FILES}/kestrova.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KESTROVA_PACKAGING_DIR}/copyright ${KESTROVA_PACKAGE_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova)

# The package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrova 软件工作室")
set(CPACK_PACKAGE_CONTACT "Kestrova 软件工作室 <support@kestrova.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "电缆成本核算系统 (Kestrova)：产品成本核算、原辅材料价格与报价")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped: the symbols of a RelWithDebInfo build stay in the build folder.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # kestrova_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_NAME kestrova)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kestrova.example/")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "按导体、绝缘、屏蔽、绕包、填充、内衬、铠装、护套八部分材料成本和利润率
核算电缆产品价格，管理原辅材料价格表，并为客户快速制作报价单（打印、PDF
文件、Excel 工作簿）。单机使用时数据保存在用户数据文件夹
（~/.local/share/Kestrova）中；多台电脑可以共用一台 PostgreSQL 服务器。")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
# The printed quotations' 宋体 and 楷体 faces; without them another Chinese face stands in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming, fonts-arphic-ukai")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
