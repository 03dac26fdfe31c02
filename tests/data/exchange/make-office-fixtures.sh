#!/bin/sh
# Makes the workbooks saved by real office software that the import's tests read: each
# flat OpenDocument sheet here (.fods: plain XML with merged cells, number formats,
# formulas with their saved results) converted by LibreOffice into an Excel 97-2003
# workbook (.xls) and an Excel workbook (.xlsx) of the same content. Run once by hand
# (Debian package libreoffice-calc-nogui); the files are kept beside this script.
#   products.fods  a product list with the two merged header rows, a profit rate shown
#                  as a percent, texts and prices made by formulas
#   cells.fods     texts, numbers, number formats, dates, formula results of every kind,
#                  merged cells, long texts that run on over several records, two sheets
#   date1904.fods  dates in the 1904 date system
set -eu
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for sheet in products cells date1904; do
  for format in xls xlsx; do
    soffice --headless --norestore -env:UserInstallation="file://$profile" \
      --convert-to "$format" "$sheet.fods" >/dev/null
  done
done
