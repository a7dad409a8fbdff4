'k1'(one).
k(two).
'k1'(three).
m :- 'k1'(X), display(X), nl.
:- list_name(k).
:- display('--'), nl, list.
:- display('--'), nl, dump_db.
:- display('--'), nl, retract(k), list.
:- image_save('p.img').
