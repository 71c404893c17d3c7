<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A few German texts, for the test that a translation in the bundle reaches the pages. -->
<TS version="2.1" language="de">
<context>
    <name>installer::app::Step1View</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>I accept</source>
        <translation>Ich stimme zu</translation>
    </message>
</context>
<context>
    <name>installer::app::InstallerError</name>
    <message>
        <source>Installation failed: %1</source>
        <translation>Installation fehlgeschlagen: %1</translation>
    </message>
</context>
</TS>
