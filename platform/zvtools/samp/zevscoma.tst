**********************************************************************
* Default objects of a ZV queue manager.                             *
*                                                                    *
* Given to runzvsc as its standard input:                            *
*     runzvsc QMNAME < samp/zevscoma.tst                             *
* Every definition uses REPLACE, so the file may be run again.       *
**********************************************************************

* Queues
DEFINE QLOCAL('SYSTEM.DEFAULT.LOCAL.QUEUE') REPLACE
DEFINE QLOCAL('SYSTEM.DEAD.LETTER.QUEUE') +
       DESCR('Dead-letter queue') +
       REPLACE
DEFINE QLOCAL('SYSTEM.DEFAULT.INITIATION.QUEUE') +
       DESCR('Default initiation queue') +
       REPLACE
DEFINE QLOCAL('SYSTEM.CHANNEL.INITQ') +
       DESCR('Initiation queue of the channel initiator') +
       REPLACE
DEFINE QMODEL('SYSTEM.DEFAULT.MODEL.QUEUE') DEFTYPE(TEMPDYN) REPLACE
DEFINE QALIAS('SYSTEM.DEFAULT.ALIAS.QUEUE') REPLACE
DEFINE QREMOTE('SYSTEM.DEFAULT.REMOTE.QUEUE') REPLACE

* Process
DEFINE PROCESS('SYSTEM.DEFAULT.PROCESS') REPLACE

* Channels
DEFINE CHANNEL('SYSTEM.DEF.SENDER') CHLTYPE(SDR) TRPTYPE(TCP) REPLACE
DEFINE CHANNEL('SYSTEM.DEF.RECEIVER') CHLTYPE(RCVR) TRPTYPE(TCP) REPLACE
DEFINE CHANNEL('SYSTEM.DEF.SVRCONN') CHLTYPE(SVRCONN) TRPTYPE(TCP) REPLACE
