!.
vorn_see(_).
vorn_seen.
vorn_get_token(_).
vorn_point.
display(_).
put(_).
get(_).
nl.
tab(_).
add1(_, _).
sub1(_, _).
plus(_, _, _).
minus(_, _, _).
bigger(_, _).
equal(_, _).
notequal(_, _).
trace.
notrace.
tab1.
show.
nonvar(_).
var(_).
atom(_).
integer(_).
alpha_name(_).
graph.
exp2(_, _).
dump_db.
dump_db_pat.
dump_goal_stack.
dump_glbal_stack.
dump_arg(_).
noshow.
trn_fac_exp(_, _).
atom_value_set(_, _).
atom_value_read(_, _).
dump_hash.
dump_atom.
image_save(_).
list.
vorn_window_open.
cross.
list_arg(_, _).
spy.
read(_).
file_compare(_, _, _).
string_cat(_, _, _).
vorn_get_position(_).
vorn_skip(_).
vorn_get_append_posit(_).
vorn_set_append_posit(_).
quit.
disp_mc.
disp_sc.
dispf2(_, _).
search1(_, _, _).
search2(_, _, _).
search3(_, _, _).
search4(_, _).
search5.
search6(_).
intmini(_, _, _, _).
cut(_).
retract(_).
retract_arg(_, _).
list_name(_).
list_ord.
list_re(_).
see(_).
seen.
fdispf1(_).
fdispf2(_, _).
fdispf3(_, _, _).
fdispf4(_, _, _, _).
dispf1(_).
dispf3(_, _, _).
dispf4(_, _, _, _).
intmini1(_, _, _, _, _).
intmini2.
draw.
exp2u(_, _).
divide(_, _, _).
multiply(_, _, _).
mod(_, _, _).
dump_for_aim.
cmp.
sdispf2(_, _).
sdispf3(_, _, _).
sdispf4(_, _, _, _).
sdispf5(_, _, _, _, _).
sdispf6(_, _, _, _, _, _).
dispf5(_, _, _, _, _).
dispf6(_, _, _, _, _, _).
cdispf2(_, _, _, _).
gc.
dump_trail_stack.
catf(_).
fdispf5(_, _, _, _, _).
fdispf6(_, _, _, _, _, _).
garbage.
var_set(_, _).
time(_, _, _, _).
seen_all.
break.
tracet.
notracet.
fdispf7(_, _, _, _, _, _, _).
fdispf8(_, _, _, _, _, _, _, _).
multi_level(_, _, _).
divide_rem(_, _, _, _).
fdisplay(_).
switch_set(_, _, _).
macro_reset.
msg_out(_).
