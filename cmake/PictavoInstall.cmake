# Where `cmake --install` puts the application (scripts/install.sh runs it
# into ~/.local by default).
#
#   <prefix>/lib/pictavo/bin/       pictavo and its helper pictavo-exif
#   <prefix>/lib/pictavo/lib/       onnxruntime's shared library
#   <prefix>/lib/pictavo/Models/    models found beside the executable's folder
#   <prefix>/bin/pictavo            a link to the executable
#   <prefix>/share/applications/    pictavo.desktop
#   <prefix>/share/icons/hicolor/   the icon in the usual sizes and as SVG
#
# The application looks for its helper and its models relative to its own
# executable (after links are resolved), so it keeps one folder of its own
# and the prefix's bin/ only holds the link a desktop or a shell starts.
set(PX_INSTALL_APPDIR "${CMAKE_INSTALL_LIBDIR}/pictavo")
set(PX_INSTALL_APPBIN "${PX_INSTALL_APPDIR}/bin")

# px_install_program(<target>): the executable into the application's own
# folder, finding onnxruntime beside it once installed.
function(px_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN/../lib")
  install(TARGETS ${target} RUNTIME DESTINATION "${PX_INSTALL_APPBIN}")
endfunction()
