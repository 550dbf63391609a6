# CPU time of a script's work. Source this file, then:
#   children_cpu_seconds VARIABLE
#                     sets VARIABLE to the CPU seconds (user + system) of every child the
#                     shell has reaped
children_cpu_seconds() {  # VARIABLE: set to the CPU seconds of every child reaped so far
  local file
  file=$(mktemp)
  times >"$file"  # in this shell: inside $(...) it would count the subshell's children
  printf -v "$1" '%s' "$(tail -n1 "$file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/)
                                                    t += p[1] * 60 + p[2] }
                                                  printf "%d", t }')"
  rm -f "$file"
}
