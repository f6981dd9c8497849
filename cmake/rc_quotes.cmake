# Turns the preprocessed string list into resource-compiler input (cmake -P,
# with IN and OUT): only the STRINGTABLE block is kept (the enums of the
# header are C++), and the C escape \" becomes the resource compiler's "".
file(READ ${IN} text)
string(FIND "${text}" "STRINGTABLE" start)
if(start LESS 0)
  message(FATAL_ERROR "no STRINGTABLE in ${IN}")
endif()
string(SUBSTRING "${text}" ${start} -1 text)
string(REPLACE "\\\"" "\"\"" text "${text}")
file(WRITE ${OUT} "${text}")
