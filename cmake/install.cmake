# What `cmake --install <tree> --prefix <prefix>` puts under the prefix: the program file in bin/ and, where
# the program looks for them relative to its own file, its two modules in lib/orvelle-desktop/ and the web
# process extension in lib/orvelle-desktop/web-extensions/. Nothing else: the program reads no other file of
# its own (its page, icon and settings are built into the program file).
install(TARGETS orvelle-desktop RUNTIME DESTINATION bin)
install(TARGETS orvelle_shell_gtk_module orvelle_engine_dialog_module LIBRARY DESTINATION lib/orvelle-desktop)
install(TARGETS orvelle_web_extension LIBRARY DESTINATION lib/orvelle-desktop/web-extensions)
