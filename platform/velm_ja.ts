<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>TCalendar</name>
    <message>
        <source>Previous month</source>
        <translation>前の月</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>次の月</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今日</translation>
    </message>
    <message>
        <source>Go to today</source>
        <translation>今日の日付へ</translation>
    </message>
    <message>
        <source>Choose a month</source>
        <translation>月を選ぶ</translation>
    </message>
    <message>
        <source>Choose a year</source>
        <translation>年を選ぶ</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>年</translation>
    </message>
    <message>
        <source>Day of the previous month</source>
        <translation>前の月の日</translation>
    </message>
    <message>
        <source>Day of the next month</source>
        <translation>次の月の日</translation>
    </message>
</context>
</TS>
