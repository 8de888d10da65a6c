<FILE=ADSFILE,INPUT=MODERN,TRACE=TRUE>
***********************************************************
<SECTION=CTRL>                          ! CONTROL PARAMETERS:
! Real axis grid
 nenrads = 200
! Min.Energy
 eminads = -2.0
! Max.Energy
 emaxads = 2.0
! Frequency mesh: linear/log
 meshads = linear
