# Writes the table of initials of the second-level GB 2312 characters (first bytes 0xD8 to 0xF7,
# second bytes 0xA1 to 0xFE: 32 rows of 94, 3008 characters) that the mnemonic code looks up.
# The data comes from Debian's unicode-data package (the Unihan database):
#   kGB0       the GB 2312 row and cell of a character ("5601" is row 56, cell 01: bytes D8 A1)
#   kMandarin  its customary pinyin reading; the first of two is the one used in mainland China
# A character's initial is the first letter of that reading in upper case, tone marks dropped;
# a character without a reading gets "V", as every code outside the tables does.
#
#   cmake -DUNIHAN_DIR=/usr/share/unicode -DBZIP2=/usr/bin/bzip2 -DOUTPUT=mnemonic_table.cpp \
#         -P mnemonic_table.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var UNIHAN_DIR BZIP2 OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "mnemonic_table.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(work "${OUTPUT}" DIRECTORY)
set(mappings "${work}/Unihan_OtherMappings.txt")
set(readings "${work}/Unihan_Readings.txt")
foreach(pair "Unihan_OtherMappings.txt.bz2;${mappings}" "Unihan_Readings.txt.bz2;${readings}")
  list(GET pair 0 archive)
  list(GET pair 1 text)
  if(NOT EXISTS "${UNIHAN_DIR}/${archive}")
    message(FATAL_ERROR "${UNIHAN_DIR}/${archive} is missing: install Debian's unicode-data (scripts/deps.sh)")
  endif()
  execute_process(COMMAND "${BZIP2}" -dc "${UNIHAN_DIR}/${archive}" OUTPUT_FILE "${text}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${UNIHAN_DIR}/${archive}: ${status}")
  endif()
endforeach()

# Rows 56 to 87 of GB 2312 are the second level.
file(STRINGS "${mappings}" positions ENCODING UTF-8 REGEX "^U\\+[0-9A-F]+\tkGB0\t(5[6-9]|[67][0-9]|8[0-7])[0-9][0-9]$")
list(LENGTH positions count)
if(NOT count EQUAL 3008)
  message(FATAL_ERROR "Unihan gives ${count} second-level GB 2312 characters, 3008 expected")
endif()
foreach(line IN LISTS positions)
  string(REGEX MATCH "^U\\+([0-9A-F]+)\tkGB0\t([0-9][0-9])([0-9][0-9])$" matched "${line}")
  set(codepoint "${CMAKE_MATCH_1}")
  math(EXPR row "${CMAKE_MATCH_2} - 56")
  math(EXPR cell "${CMAKE_MATCH_3} - 1")
  if(cell LESS 0 OR cell GREATER 93)
    message(FATAL_ERROR "kGB0 position out of range: ${line}")
  endif()
  if(DEFINED "at_${row}_${cell}")
    message(FATAL_ERROR "two characters at one GB 2312 position: ${line}")
  endif()
  set("at_${row}_${cell}" "${codepoint}")
  set("gb_${codepoint}" TRUE)
endforeach()

# The first letter of a reading; the letters that begin a syllable with a tone mark on them.
set(marked "ā;A;á;A;ǎ;A;à;A;ē;E;é;E;ě;E;è;E;ê;E;ō;O;ó;O;ǒ;O;ò;O;ń;N;ň;N;ǹ;N;ḿ;M")
file(STRINGS "${readings}" lines ENCODING UTF-8 REGEX "^U\\+[0-9A-F]+\tkMandarin\t")
foreach(line IN LISTS lines)
  string(FIND "${line}" "\t" tab)
  math(EXPR length "${tab} - 2")
  string(SUBSTRING "${line}" 2 ${length} codepoint)
  if(NOT DEFINED "gb_${codepoint}")
    continue()
  endif()
  string(REGEX REPLACE "^U\\+[0-9A-F]+\tkMandarin\t" "" reading "${line}")
  string(SUBSTRING "${reading}" 0 1 first)
  if(first MATCHES "^[a-z]$")
    string(TOUPPER "${first}" initial)
  else()
    set(initial "")
    list(LENGTH marked pairs)
    math(EXPR last "${pairs} - 1")
    foreach(i RANGE 0 ${last} 2)
      list(GET marked ${i} letter)
      math(EXPR j "${i} + 1")
      string(FIND "${reading}" "${letter}" at)
      if(at EQUAL 0)
        list(GET marked ${j} initial)
        break()
      endif()
    endforeach()
    if(initial STREQUAL "")
      message(FATAL_ERROR "no initial for the reading of U+${codepoint}: ${reading}")
    endif()
  endif()
  set("initial_${codepoint}" "${initial}")
endforeach()

set(initials "")
set(characters "")
set(withoutReading 0)
foreach(row RANGE 0 31)
  set(letters "")
  set(codes "")
  foreach(cell RANGE 0 93)
    if(NOT DEFINED "at_${row}_${cell}")
      math(EXPR first "${row} + 0xD8" OUTPUT_FORMAT HEXADECIMAL)
      message(FATAL_ERROR "no character at row ${first}, cell ${cell}")
    endif()
    set(codepoint "${at_${row}_${cell}}")
    if(DEFINED "initial_${codepoint}")
      string(APPEND letters "${initial_${codepoint}}")
    else()
      string(APPEND letters "V")
      math(EXPR withoutReading "${withoutReading} + 1")
    endif()
    string(APPEND codes "0x${codepoint},")
  endforeach()
  math(EXPR first "${row} + 0xD8" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND initials "    \"${letters}\",  // ${first}\n")
  string(APPEND characters "    {${codes}},\n")
endforeach()

file(WRITE "${OUTPUT}.new"
"// Generated at build time by client/data/mnemonic_table.cmake from Unihan (kGB0, kMandarin).\n"
"// Do not edit: ${withoutReading} of the 3008 characters have no reading and read \"V\".\n"
"#include \"client/data/mnemonic.h\"\n\n"
"namespace zq::client::mnemonic_table {\n\n"
"const char kSecondLevelInitials[32][95] = {\n${initials}};\n\n"
"const char32_t kSecondLevelCharacters[32][94] = {\n${characters}};\n\n"
"}  // namespace zq::client::mnemonic_table\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${mappings}" "${readings}")
