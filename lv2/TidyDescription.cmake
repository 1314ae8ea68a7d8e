# JUCE's helper writes what the looper has none of: the vendor's homepage and
# mail address as empty links, which hosts show as the description file
# itself, and its one unnamed program as a preset without a name, which hosts
# list as an empty entry. Run with -DBUNDLE=<the .lv2 folder>.
file(READ "${BUNDLE}/dsp.ttl" description)
string(REGEX REPLACE "[ \t]*foaf:(homepage|mbox) <> ;\n" "" description "${description}")
file(WRITE "${BUNDLE}/dsp.ttl" "${description}")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "\n<[^>\n]*:preset[0-9]+>\n[ \t]*a pset:Preset ;\n[^\n]*\n[ \t]*rdfs:label \"\" ;\n[^\n]*\n" "" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
