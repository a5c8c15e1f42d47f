#!/usr/bin/env bash
# Prints a long script that works every sample of a form, ROUNDS times over.
# Usage: bench/long_script.sh samples|catalogue [ROUNDS]
set -euo pipefail
form=$1 rounds=${2:-300}
if [ "$form" = samples ]; then
  echo 'click "Start Detector"'
  for i in $(seq "$rounds"); do
    cat <<EOS
click testOnSwitch
click testOffSwitch
hover "Add"
leave
type fruit "Fig $i"
click "Add"
click "Sort"
click @7070,3850
key Down
type fruit "Kiwi"
click "Modify"
click "Remove"
call fruitBasket.contains("Kiwi")
click "Test"
wait 600
click "Stop"
click resetButton
call odometerControl.setNewReading($(( i * 37 % 100000 )))
show odometerControl.reading
click "Recalc"
click "Next"
wait 1000
call intensityMeter.getIntensity()
EOS
  done
else
  for i in $(seq "$rounds"); do
    cat <<EOS
call Name.edit()
type Name " $i"
answer Yes
click "Next"
click "Insert"
type Name "Control $i"
answer Yes
click "Previous"
answer No
click "Delete"
answer Yes
click "Delete"
click "Next"
show recordPosition.text
EOS
  done
fi
