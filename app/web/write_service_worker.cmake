# cmake -DTEMPLATE=orvelle-sw.js.in -DOUTPUT=orvelle-sw.js -DVERSION=1.1
#       -DFILES=a|b|c -P write_service_worker.cmake
# Writes the service worker with its version: VERSION and the first 16 hex
# digits of a SHA-256 over the built FILES, so that every build serving
# other files is a new version to the browser, and a build of the same
# files is not. The file is left alone when its text would not change.
string(REPLACE "|" ";" files "${FILES}")
set(digests "")
foreach(file ${files})
    file(SHA256 ${file} digest)
    string(APPEND digests "${digest}\n")
endforeach()
string(SHA256 combined "${digests}")
string(SUBSTRING ${combined} 0 16 short)
set(ORVELLE_WEB_VERSION "${VERSION}-${short}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
