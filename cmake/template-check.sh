#!/usr/bin/env bash
# Fails when an object file of the build calls a template instantiation whose definition its
# source never saw (the template declared in one header and defined in another that the source
# does not include). Such a call links only while some other object happens to emit the
# instantiation, as unoptimised builds do, and fails to link once an optimised build inlines it
# there. An instantiation defined strongly somewhere (an explicit instantiation) is fine.
#   cmake/template-check.sh <build folder>
set -u
build=${1:?usage: template-check.sh <build folder>}
find "$build" -name '*.o' -print0 | xargs -0 -r nm -C -A 2>/dev/null | awk '
  {
    # "file.o:0000000000000000 W name" or "file.o:                 U name"
    colon = index($0, ":"); file = substr($0, 1, colon - 1); rest = substr($0, colon + 1)
    if (match(rest, /^[0-9a-f]* *[A-Za-z] /) == 0) next
    kind = substr(rest, RLENGTH - 1, 1); name = substr(rest, RLENGTH + 1)
    if (kind == "T") strong[name] = 1
    else if (kind == "W" || kind == "V" || kind == "u") weak[file SUBSEP name] = 1
    else if (kind == "U") used[file SUBSEP name] = 1
  }
  END {
    for (key in used) {
      split(key, part, SUBSEP); file = part[1]; name = part[2]
      if (name in strong || (key in weak)) continue
      head = name; sub(/\(.*/, "", head)
      if (index(head, "<") == 0) continue
      if (name ~ /^(std::|__gnu|__cxx|fmt::|nlohmann::|glm::|testing::|benchmark::|httplib::|asio::|operator |typeinfo|vtable|VTT for |construction vtable|guard variable|_|void std::|bool std::)/) continue
      print name "\n    in " file
      bad = 1
    }
    if (bad) {
      print "each of these needs the header that defines its template included where it is called"
      exit 1
    }
    print "every template call sees its definition"
  }'
exit "${PIPESTATUS[2]}"
