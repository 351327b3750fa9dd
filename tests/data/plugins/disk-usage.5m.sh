#!/bin/sh
# <xbar.title>Disk Usage</xbar.title>
# <xbar.desc>Use of the root file system, coloured by how full it is.</xbar.desc>
used=$(df -P / | awk 'NR == 2 { sub(/%/, "", $5); print $5 }')
if [ "$used" -ge 90 ]; then colour=red; elif [ "$used" -ge 75 ]; then colour=orange; else colour=green; fi
echo ":floppy_disk: ${used}% | color=$colour"
echo "---"
df -P -h / | awk 'NR == 2 { printf "Root: %s of %s used | color=gray font=Monaco size=12\n", $3, $2 }'
echo "Open the root folder | href=file:///"
echo "Refresh | refresh=true"
