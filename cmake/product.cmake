# The product's identity: the one place it is written. The build takes every name below from
# here (the root CMakeLists.txt includes it through cmake/ProductIdentity.cmake), and so do the
# installer package, the release files and the checks. A team that makes the host its own app
# edits this file, or names a copy of it with -DORVANE_PRODUCT_FILE=... (docs/product.md).
# Values hold no double quote, backslash or single quote (they go into C, resource, XML and
# shell text); the names that become file or folder names hold none of / : * ? < > | either.

# The name people see: window title, version block, installed programs, Start-menu shortcut,
# install folder, the release files' names (<display name>-<version>-x64.msi).
set(ORVANE_PRODUCT_DISPLAY_NAME "Orvane")
# The program's file name without .exe, and the first part of its log and crash dump files'
# names: <program>.exe, <program>-crash-handler.exe, <program>-<time>-<pid>.log.
set(ORVANE_PRODUCT_PROGRAM_NAME "orvanehub")
# Who makes it: the version block's company, the package's manufacturer and publisher.
set(ORVANE_PRODUCT_COMPANY "Orvane")
# The product's web address, which signatures carry beside the display name. This placeholder
# is refused by a signed release: set the real one here (or ORVANE_PRODUCT_URL at build time).
set(ORVANE_PRODUCT_URL "https://orvane.example/")
# The installer package's upgrade code: ties every version of this product together. Never
# change it once a version shipped; never share it with another product (a package with
# another product's upgrade code replaces that product, or is refused by its newer version).
set(ORVANE_PRODUCT_UPGRADE_CODE "E8F76BA7-C198-40CF-9677-A8F5A717D9CA")
# The folder under the user's local application data folder (%LOCALAPPDATA%) for the log files
# (<folder>/logs) and crash dumps (<folder>/crashes); also the installer's registry key
# (Software\<folder>\Installer).
set(ORVANE_PRODUCT_DATA_FOLDER "Orvane")
# The application icon (.ico): the program's icon, the installed programs' and the shortcut's.
set(ORVANE_PRODUCT_ICON "${CMAKE_CURRENT_LIST_DIR}/../runner/resources/app_icon.ico")
