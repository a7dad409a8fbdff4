:- m.
:- list.
