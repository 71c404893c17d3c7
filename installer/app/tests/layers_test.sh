#!/usr/bin/env bash
# Passes when every source under INSTALLER (the include root) includes only headers of its own
# layer and of the layers it may use, each by its path from the root in double quotes, when its
# code is in its layer's namespace (installer::<layer>), and when each layer's CMake library
# links only the libraries of those layers (installer/app/README.md).
# Fails on any other include or link, and when it finds no sources.
# Usage: layers_test.sh INSTALLER
set -euo pipefail
root=$1
cd "$root"

declare -A may=(
  [platform]="platform"
  [look]="platform look"
  [device]="platform device"
  [system]="platform device system"
  [app]="platform look device system app"
)
declare -A library_layer=(
  [tavrin_diagnostics]=platform [tavrin_background]=platform [tavrin_platform]=platform
  [tavrin_look]=look
  [tavrin_device]=device
  [tavrin_install_rules]=system [tavrin_system]=system
  [tavrin_installer_app]=app
)

status=0
fail() {
  echo "$1" >&2
  status=1
}

# Every project header by its name, to catch one named without its folder or in angle brackets.
declare -A header_path=()
while read -r header; do
  header_path[${header##*/}]=$header
done < <(find "${!may[@]}" -name '*.h' | sort)

sources=0
for layer in "${!may[@]}"; do
  while read -r file; do
    sources=$((sources + 1))
    in_tests=no
    [[ $file == */tests/* ]] && in_tests=yes
    while IFS= read -r line; do
      if [[ $line =~ ^#include\ *\"([^\"]+)\" ]]; then
        path=${BASH_REMATCH[1]}
        folder=${path%%/*}
        [[ $path == *.moc ]] && continue
        if [[ $path != */* ]]; then
          fail "$file: \"$path\" names no folder"
        elif [[ -n ${may[$folder]+set} ]]; then
          if [[ " ${may[$layer]} " != *" $folder "* ]]; then
            fail "$file: $layer may not include $path"
          fi
          if [[ $path == "$folder"/tests/* && $in_tests == no ]]; then
            fail "$file: only tests include $path"
          fi
          if [[ ! -e $path ]]; then
            fail "$file: no $path under the include root"
          fi
        elif [[ $in_tests == no ]]; then
          fail "$file: $path is not an installer header"
        fi
      elif [[ $line =~ ^namespace\ ([A-Za-z_:]+)\ \{ ]]; then
        # A layer's code is in its own namespace; a block of a layer below only declares its names.
        name=${BASH_REMATCH[1]}
        below=${name#installer::}
        below=${below%%::*}
        if [[ $name != installer::$layer && $name != installer::$layer::* &&
          ( $name != installer::* || " ${may[$layer]} " != *" $below "* ) ]]; then
          fail "$file: namespace $name is not installer::$layer"
        fi
      elif [[ $line =~ ^#include\ *\<([^\>]+)\> ]]; then
        name=${BASH_REMATCH[1]}
        if [[ -n ${header_path[$name]+set} ]]; then
          fail "$file: <$name> is ${header_path[$name]}, in quotes"
        fi
      fi
    done <"$file"
    if ! grep -qE "^namespace installer::$layer( |::)" "$file" && ! grep -q '^int main(' "$file"; then
      fail "$file: nothing in namespace installer::$layer"
    fi
  done < <(find "$layer" -name '*.h' -o -name '*.cpp')

  while read -r library; do
    used=${library_layer[$library]-}
    if [[ -n $used && " ${may[$layer]} " != *" $used "* ]]; then
      fail "$layer/CMakeLists.txt: $layer may not link $library ($used)"
    fi
  done < <(grep -o 'tavrin_[a-z_]*' "$layer/CMakeLists.txt" | sort -u)
done

if [[ $sources -eq 0 ]]; then
  fail "no sources under $root"
fi
echo "$sources sources checked"
exit $status
