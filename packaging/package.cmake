# The Debian package: `cpack -G DEB` in the build folder writes
# tessary_VERSION_ARCH.deb with everything `cmake --install` puts in place,
# under /usr. Its dependencies are the Debian packages of the libraries the
# binaries link, found by dpkg-shlibdeps.
set(TESSARY_PACKAGE_MAINTAINER "Tessary developers <tessary@users.noreply.github.com>" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TESSARY_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plot numeric data series and transform them")
# The long description is the README's first paragraph, as wrapped there,
# and a word on tessary-plot.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
string(REGEX MATCH "^# Tessary\n\n([^#\n][^\n]*\n)+" readme_intro "${readme}")
string(REGEX REPLACE "^# Tessary\n\n" "" readme_intro "${readme_intro}")
if(readme_intro STREQUAL "")
  message(WARNING "README.md does not start with \"# Tessary\" and a paragraph: the package has no long description")
endif()
string(CONCAT CPACK_PACKAGE_DESCRIPTION "${readme_intro}" "\n"
       "tessary-plot runs the same reader, tools and drawing from the command line,\n"
       "without a display, and writes the plot as a PNG or SVG picture.\n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/tessary/tessary)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
