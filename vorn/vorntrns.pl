% Run by the translator driver on every vornread: translates the source named by the global
% value of file_name (vt_main, in vorn_trns.pl).
:- vt_main.
