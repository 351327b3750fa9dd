#!/bin/sh
# <xbar.title>Format Forms</xbar.title>
# <xbar.desc>The ways real plugins write their lines: bars with and without blanks, icon-only
# lines, aligned columns, colours, alternates, command lines.</xbar.desc>
echo 'CPU 12%|color=red'
echo '| templateImage=iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='
echo 'RAM 3.1G | dropdown=false'
echo '---'
echo 'name       size |font=Menlo'
echo 'disk1      120G | font=Menlo trim=false'
printf '\033[32mup\033[0m \033[1;31mdown\033[0m | ansi=true\n'
echo 'Top | bash=top param0=-d param1=5'
echo 'Top (background) | alternate=true bash=top terminal=false'
echo "Notify | bash='notify-send \"from a plugin\"' terminal=false"
echo 'Two\nlines | tooltip="first\nsecond"'
echo ':rocket: :flag-gb: :+1: | emojize=true'
echo 'CPU | RAM | length=5'
echo '--Sub | refresh=true'
echo '----Deeper | checked=true'
