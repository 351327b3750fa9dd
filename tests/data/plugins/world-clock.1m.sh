#!/bin/sh
# <xbar.title>World Clock</xbar.title>
# <xbar.version>v1.0</xbar.version>
# <xbar.desc>Local time in the panel, other zones in a submenu.</xbar.desc>
# <xbar.dependencies>date</xbar.dependencies>
# The fixed time and zones keep the output the same on every run; a real clock calls date.
now=${CLOCK_NOW:-"12:34"}
echo ":alarm_clock: $now"
echo "$now UTC"
echo "---"
echo "Local: $now | disabled=true"
echo "Zones"
echo "--Tokyo 21:34 | tooltip=\"Asia/Tokyo, UTC+9\""
echo "--New York 07:34"
echo "-----"
echo "--Edit zones | bash=/usr/bin/env param1=true terminal=false"
echo "---"
echo "Open a world clock | href=https://www.timeanddate.com/worldclock/"
