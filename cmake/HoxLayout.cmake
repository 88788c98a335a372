# Where the programs, the project's own libraries and the screen modules live, in the build
# tree and in an installed tree alike: programs in bin/, the libraries in the private folder
# lib/hox00400/ (not on the system's library path, so their names cannot clash with another
# package's), the modules in lib/hox00400/modules/. The private folder is the same under every
# prefix (not the multiarch library folder), so that one relative RUNPATH serves the build
# tree, an installed tree and a copied one.

set(HOX_PRIVATE_LIBDIR lib/${PROJECT_NAME})
# The config folder as an absolute path: /etc/hox00400 under the prefix /usr.
set(HOX_FULL_SYSCONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/hox00400)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${HOX_PRIVATE_LIBDIR})

# RUNPATHs relative to each binary ($ORIGIN), in the build tree too: nothing refers to the
# build folder, and the helpers give each kind of target the path from its own folder.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(HOX_RPATH_PROGRAM "$ORIGIN/../${HOX_PRIVATE_LIBDIR}")
set(HOX_RPATH_LIBRARY "$ORIGIN")
set(HOX_RPATH_MODULE "$ORIGIN/..")

# The sizes in which the application's icon is drawn (dist/icons/hox-host-<size>.png).
set(HOX_ICON_SIZES 16 22 32 48 64 128 256)
