// The Verilog twin of acc4.vorn for the independent synthesis check: the same machine, every
// register and memory word also an output (obs_*), every memory word starting at 0.
module acc4(input clk, input load, input run, input [3:0] laddr, input [7:0] ldata,
            output [7:0] acc_out, output [3:0] pc_out, output halted,
            output [7:0] obs_acc, output [3:0] obs_pc, output [7:0] obs_ir, output [1:0] obs_st,
            output [7:0] obs_mem_0, output [7:0] obs_mem_1, output [7:0] obs_mem_2,
            output [7:0] obs_mem_3, output [7:0] obs_mem_4, output [7:0] obs_mem_5,
            output [7:0] obs_mem_6, output [7:0] obs_mem_7, output [7:0] obs_mem_8,
            output [7:0] obs_mem_9, output [7:0] obs_mem_10, output [7:0] obs_mem_11,
            output [7:0] obs_mem_12, output [7:0] obs_mem_13, output [7:0] obs_mem_14,
            output [7:0] obs_mem_15);
  reg [7:0] acc = 0;
  reg [3:0] pc = 0;
  reg [7:0] ir = 0;
  reg [1:0] st = 0;
  reg [7:0] mem [0:15];
  integer k;
  initial for (k = 0; k < 16; k = k + 1) mem[k] = 0;
  wire [2:0] op = ir[7:5];
  wire [3:0] a = ir[3:0];
  wire [7:0] arg = mem[a];
  always @(posedge clk) begin
    case (st)
      2'd0: begin
        if (load) mem[laddr] <= ldata;
        if (run) st <= 1;
      end
      2'd1: begin
        ir <= mem[pc];
        pc <= pc + 1;
        st <= 2;
      end
      2'd2: begin
        case (op)
          3'd0: acc <= {4'b0000, a};
          3'd1: acc <= acc + arg;
          3'd2: acc <= acc - arg;
          3'd3: acc <= acc & arg;
          3'd4: mem[a] <= acc;
          3'd5: if (acc == 0) pc <= a;
          3'd6: pc <= a;
          default: ;
        endcase
        st <= (op == 7) ? 2'd3 : 2'd1;
      end
      default: ;
    endcase
  end
  assign acc_out = acc;
  assign pc_out = pc;
  assign halted = st == 3;
  assign obs_acc = acc;
  assign obs_pc = pc;
  assign obs_ir = ir;
  assign obs_st = st;
  assign obs_mem_0 = mem[0];   assign obs_mem_1 = mem[1];   assign obs_mem_2 = mem[2];
  assign obs_mem_3 = mem[3];   assign obs_mem_4 = mem[4];   assign obs_mem_5 = mem[5];
  assign obs_mem_6 = mem[6];   assign obs_mem_7 = mem[7];   assign obs_mem_8 = mem[8];
  assign obs_mem_9 = mem[9];   assign obs_mem_10 = mem[10]; assign obs_mem_11 = mem[11];
  assign obs_mem_12 = mem[12]; assign obs_mem_13 = mem[13]; assign obs_mem_14 = mem[14];
  assign obs_mem_15 = mem[15];
endmodule
