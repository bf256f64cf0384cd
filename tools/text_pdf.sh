#!/bin/sh
# text_pdf.sh NAME PAGES: writes NAME.pdf in the current folder, a real PDF
# (Ghostscript) of PAGES pages of numbered text lines, uncompressed.
set -eu
name=$1 pages=$2
{
  echo "%!PS"
  echo "/Helvetica findfont 12 scalefont setfont"
  page=1
  while [ "$page" -le "$pages" ]; do
    line=0
    while [ "$line" -lt 50 ]; do
      echo "60 $((760 - line * 14)) moveto ($name, page $page, line $line: quenrift demo text) show"
      line=$((line + 1))
    done
    echo "showpage"
    page=$((page + 1))
  done
} > "$name.ps"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompressPages=false -o "$name.pdf" "$name.ps" >/dev/null
