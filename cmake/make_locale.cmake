# Makes a locale of the C library in a directory of the build tree, for the
# tests that run under a user's language: LOCPATH=DIR names it, and no root
# is needed.  localedef reads the locale's sources from Debian's package
# locales (/usr/share/i18n); without them this script fails and says so.
#
#   cmake -DLOCALE=de_DE -DCHARMAP=UTF-8 -DDIR=<dir> -P make_locale.cmake
#
# makes DIR/LOCALE.CHARMAP (de_DE.UTF-8: the decimal point is ",").

foreach(v LOCALE CHARMAP DIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "make_locale.cmake needs -D${v}=...")
  endif()
endforeach()

set(name ${LOCALE}.${CHARMAP})
string(CONCAT hint "the locale sources come with Debian's package locales (make test installs it; "
       "or: sudo apt-get install -y locales)")
find_program(LOCALEDEF localedef)
if(NOT LOCALEDEF)
  message(FATAL_ERROR "cannot make the locale ${name}: localedef is not installed (Debian's libc-bin)")
endif()
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${LOCALEDEF} -i ${LOCALE} -f ${CHARMAP} ${DIR}/${name}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${DIR}/${name}/LC_NUMERIC)
  message(FATAL_ERROR "cannot make the locale ${name} in ${DIR} (localedef ended with ${status}):\n"
                      "${out}${err}${hint}")
endif()
message(STATUS "made the locale ${name} in ${DIR}")
