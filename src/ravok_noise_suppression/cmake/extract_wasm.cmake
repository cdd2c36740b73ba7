# Takes the WebAssembly module out of the npm package's loader script, where it sits as one base64
# string, and writes it as a binary file.  Usage: cmake -DJS=<rnnoise.js> -DOUT=<file.wasm> -P <this>
file(STRINGS "${JS}" lines REGEX "AGFzbQ" LIMIT_COUNT 1)
string(REGEX MATCH "AGFzbQ[A-Za-z0-9+/=]+" encoded "${lines}")
if(NOT encoded)
  message(FATAL_ERROR "no WebAssembly module found in ${JS}")
endif()
file(WRITE "${OUT}.b64" "${encoded}")
execute_process(COMMAND base64 -d INPUT_FILE "${OUT}.b64" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
file(REMOVE "${OUT}.b64")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not decode the WebAssembly module of ${JS}")
endif()
