# Runs the staged engine on the fcc copper example as the band workbench
# does: the self-consistent run, then the density-of-states, fat-band and
# Fermi-surface tasks on the converged density, and the atomic-data and
# group steps.  The result files stay in OUTPUT for the views' tests.
#   cmake -DZIVAZO=... -DATOMIC=... -DEXAMPLE=examples/cu -DOUTPUT=... -P cu_results.cmake
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
file(COPY "${EXAMPLE}/cu.ini" "${EXAMPLE}/cu.str" "${EXAMPLE}/cu.ctr" DESTINATION "${OUTPUT}")

function(run_engine control)
  execute_process(
    COMMAND "${ZIVAZO}" "${OUTPUT}|${OUTPUT}/|${ATOMIC}/|${control}|cu.log|cu.abr"
    WORKING_DIRECTORY "${OUTPUT}"
    RESULT_VARIABLE result OUTPUT_FILE "${OUTPUT}/${control}.out" ERROR_VARIABLE err TIMEOUT 25)
  if(NOT result EQUAL 0)
    file(READ "${OUTPUT}/${control}.out" listing)
    message(FATAL_ERROR "zivazo ${control} ended with ${result}:\n${listing}\n${err}")
  endif()
endfunction()

run_engine(cu.ctr)
file(COPY_FILE "${OUTPUT}/cu.scf" "${OUTPUT}/cu.scs")

file(WRITE "${OUTPUT}/cu.dos" "<FILE=DOSFILE,INPUT=MODERN>
<section=ctrl>
nenrdos = 400
emindos = -0.3
emaxdos = 1.0
k-grid = gbas
fatdata = true
")
# The band structure along G-X-W-L-G-K (units of 2 pi / a).
file(WRITE "${OUTPUT}/cu.fat" "<FILE=FATFILE,INPUT=MODERN>
<section=ctrl>
k-grid = dirs
nDivDir = 20
fatdata = true
<SECTION=DIRS>
5
 G-X
0,0,0  ,  0,1,0
 X-W
0,1,0  ,  1/2,1,0
 W-L
1/2,1,0  ,  1/2,1/2,1/2
 L-G
1/2,1/2,1/2  ,  0,0,0
 G-K
0,0,0  ,  3/4,3/4,0
")
# The drawing cube from -1 to 1 along every axis (units of 2 pi / a), so
# that it holds the whole Fermi surface with its necks towards L.
file(WRITE "${OUTPUT}/cu.frs" "<FILE=FRSFILE,INPUT=MODERN>
<section=ctrl>
ndiv(:) = 24 24 24
vecdata = evel
winbot = 0.05
wintop = 0.05
<section=cube>
2.0, 0.0, 0.0
0.0, 2.0, 0.0
0.0, 0.0, 2.0
1.0, 1.0, 1.0
")
foreach(task dos fat frs)
  file(WRITE "${OUTPUT}/${task}.ctr" "cu\nini+str+scs\n${task}\n")
  run_engine(${task}.ctr)
endforeach()
file(WRITE "${OUTPUT}/setup.ctr" "cu\nini+scs+str\natm+grp\n")
run_engine(setup.ctr)
foreach(file cu.scf cu.pot cu.dos cu.fat cu.frs cu.atm cu.grp)
  if(NOT EXISTS "${OUTPUT}/${file}")
    message(FATAL_ERROR "the runs left no ${file}")
  endif()
endforeach()
message(STATUS "copper results in ${OUTPUT}")
