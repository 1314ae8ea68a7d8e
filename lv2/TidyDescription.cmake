# JUCE's helper writes the vendor's homepage and mail address even when there
# are none, as empty links, which hosts show as the description file itself.
# Run with -DDESCRIPTION=<bundle>/dsp.ttl.
file(READ "${DESCRIPTION}" text)
string(REGEX REPLACE "[ \t]*foaf:(homepage|mbox) <> ;\n" "" text "${text}")
file(WRITE "${DESCRIPTION}" "${text}")
