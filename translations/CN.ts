<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>DMMChart</name>
    <message>
        <source>Function: %1</source>
        <translation>功能：%1</translation>
    </message>
    <message>
        <source>Function: %1   Unit: %2</source>
        <translation>功能：%1   单位：%2</translation>
    </message>
    <message>
        <source>   Full at %1 points: no more are added</source>
        <translation>   已满 %1 点：不再添加</translation>
    </message>
    <message>
        <source>Logarithmic value axis off: a reading of zero or below arrived.</source>
        <translation>对数数值轴已关闭：出现了零或负的读数。</translation>
    </message>
    <message>
        <source>The logarithmic value axis needs readings above zero: this data set holds a reading of zero or below.</source>
        <translation>对数数值轴需要大于零的读数：此数据集含有零或负的读数。</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>适配</translation>
    </message>
    <message>
        <source>Follow newest</source>
        <translation>跟随最新</translation>
    </message>
    <message>
        <source>Logarithmic value axis</source>
        <translation>对数数值轴</translation>
    </message>
    <message>
        <source>Value axis including zero</source>
        <translation>数值轴包含零</translation>
    </message>
    <message>
        <source>Value axis range...</source>
        <translation>数值轴范围...</translation>
    </message>
    <message>
        <source>Place cursor A here</source>
        <translation>在此放置光标 A</translation>
    </message>
    <message>
        <source>Place cursor B here</source>
        <translation>在此放置光标 B</translation>
    </message>
    <message>
        <source>Remove cursors</source>
        <translation>移除光标</translation>
    </message>
    <message>
        <source>Set upper limit here</source>
        <translation>在此设置上限</translation>
    </message>
    <message>
        <source>Set lower limit here</source>
        <translation>在此设置下限</translation>
    </message>
    <message>
        <source>Remove limits</source>
        <translation>移除限值</translation>
    </message>
    <message>
        <source>Upper limit %1</source>
        <translation>上限 %1</translation>
    </message>
    <message>
        <source>Lower limit %1</source>
        <translation>下限 %1</translation>
    </message>
    <message>
        <source>Δt %1 s   Δ %2   slope %3</source>
        <translation>Δt %1 秒   Δ %2   斜率 %3</translation>
    </message>
</context>
<context>
    <name>DMMModel</name>
    <message>
        <source>NO.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>量程</translation>
    </message>
</context>
<context>
    <name>DMMModelAll</name>
    <message>
        <source>NO.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>量程</translation>
    </message>
</context>
<context>
    <name>DlgDevChoose</name>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>ODD</source>
        <translation>奇校验</translation>
    </message>
    <message>
        <source>EVEN</source>
        <translation>偶校验</translation>
    </message>
    <message>
        <source>Select  port type</source>
        <translation>选择端口类型</translation>
    </message>
    <message>
        <source>Port type</source>
        <translation>端口类型</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>LAN</source>
        <translation>LAN</translation>
    </message>
    <message>
        <source>RS232</source>
        <translation>RS232</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>串口号</translation>
    </message>
    <message>
        <source>Baud Rate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>9600</source>
        <translation>9600</translation>
    </message>
    <message>
        <source>14400</source>
        <translation>14400</translation>
    </message>
    <message>
        <source>19200</source>
        <translation>19200</translation>
    </message>
    <message>
        <source>38400</source>
        <translation>38400</translation>
    </message>
    <message>
        <source>56000</source>
        <translation>56000</translation>
    </message>
    <message>
        <source>57600</source>
        <translation>57600</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>128000</source>
        <translation>128000</translation>
    </message>
    <message>
        <source>256000</source>
        <translation>256000</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>Stop Bit</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>The IP address is invalid.</source>
        <translation>IP 地址无效。</translation>
    </message>
</context>
<context>
    <name>DlgFun</name>
    <message>
        <source>DC</source>
        <translation>直流</translation>
    </message>
    <message>
        <source>AC</source>
        <translation>交流</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>function name, then DC or AC</comment>
        <translation>%2%1</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>电压</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>电流</translation>
    </message>
    <message>
        <source>Resistance</source>
        <translation>电阻</translation>
    </message>
    <message>
        <source>FResistance</source>
        <translation>四线电阻</translation>
    </message>
    <message>
        <source>Capacitance</source>
        <translation>电容</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>温度</translation>
    </message>
    <message>
        <source>Continuity</source>
        <translation>通断</translation>
    </message>
    <message>
        <source>Diode</source>
        <translation>二极管</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>频率</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>周期</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
</context>
<context>
    <name>DlgIntAdj</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>DlgNormal</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>DlgRange</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>量程</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
</context>
<context>
    <name>DlgTempSetting</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>R0</source>
        <translation>R0</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>J</source>
        <translation>J</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>E</source>
        <translation>E</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参考端</translation>
    </message>
    <message>
        <source>Internal</source>
        <translation>内部</translation>
    </message>
    <message>
        <source>Fixed</source>
        <translation>固定</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>偏移</translation>
    </message>
    <message>
        <source>RTD 2W</source>
        <translation>RTD 两线</translation>
    </message>
    <message>
        <source>RTD 4W</source>
        <translation>RTD 四线</translation>
    </message>
    <message>
        <source>Thermis2w</source>
        <translation>热敏电阻两线</translation>
    </message>
    <message>
        <source>Thermis4w</source>
        <translation>热敏电阻四线</translation>
    </message>
    <message>
        <source>TCouple</source>
        <translation>热电偶</translation>
    </message>
</context>
<context>
    <name>DoubleEdit</name>
    <message>
        <source>Enter a number, optionally with an SI prefix from %1 to %2</source>
        <translation>请输入数值，可带 %1 至 %2 之间的单位前缀</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
</context>
<context>
    <name>OptionDialog</name>
    <message>
        <source>Data set</source>
        <translation>数据集</translation>
    </message>
    <message>
        <source>Lower limit</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>Upper limit</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Beep on alarm</source>
        <translation>报警时蜂鸣</translation>
    </message>
    <message>
        <source>Limit alarms</source>
        <translation>限值报警</translation>
    </message>
    <message>
        <source>Reconnect automatically</source>
        <translation>自动重新连接</translation>
    </message>
    <message>
        <source>Log every reading to a file</source>
        <translation>将每个读数记录到文件</translation>
    </message>
    <message>
        <source>One data set per function</source>
        <translation>每个功能一个数据集</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>日志文件</translation>
    </message>
    <message>
        <source>CSV file</source>
        <translation>CSV 文件</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>浏览...</translation>
    </message>
    <message>
        <source>CSV file (*.csv);;All files (*)</source>
        <translation>CSV 文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Infinite</source>
        <translation>无限</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Sample points</source>
        <translation>采样点数</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>采样间隔</translation>
    </message>
    <message>
        <source>Skip repeat reading</source>
        <translation>跳过重复读数</translation>
    </message>
</context>
<context>
    <name>SerialDev</name>
    <message>
        <source>Cannot open %1 (%2).</source>
        <translation>无法打开 %1（%2）。</translation>
    </message>
</context>
<context>
    <name>VISASerial</name>
    <message>
        <source>%1 baud</source>
        <translation>%1 波特</translation>
    </message>
    <message>
        <source>8 data bits</source>
        <translation>8 位数据位</translation>
    </message>
    <message>
        <source>parity code %1</source>
        <translation>校验代码 %1</translation>
    </message>
    <message>
        <source>stop bits code %1</source>
        <translation>停止位代码 %1</translation>
    </message>
    <message>
        <source>The serial port %1 refused its settings (%2).</source>
        <translation>串口 %1 拒绝了其设置（%2）。</translation>
    </message>
    <message>
        <source>The serial port %1 cannot be set to %2 (%3).</source>
        <translation>串口 %1 无法设置为 %2（%3）。</translation>
    </message>
</context>
<context>
    <name>Widget</name>
    <message>
        <source>The manual %1 was not found.</source>
        <translation>未找到说明书 %1。</translation>
    </message>
    <message>
        <source>No program to show PDF files was found. The manual is %1.</source>
        <translation>未找到可打开 PDF 文件的程序。说明书位于 %1。</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 是一个文件夹。</translation>
    </message>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 不是文件夹。</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>文件夹 %1 不存在。</translation>
    </message>
    <message>
        <source>%1 is on a read-only disk.</source>
        <translation>%1 位于只读磁盘上。</translation>
    </message>
    <message>
        <source>You have no permission to write in %1.</source>
        <translation>您没有在 %1 中写入的权限。</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>磁盘已满。</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Live table full at %1 points: new readings go to the All table only</source>
        <translation>实时表已满 %1 点：新读数只记入全部表</translation>
    </message>
    <message>
        <source>Delete the data set %1? Its %2 readings have not been exported and will be lost.</source>
        <translation>删除数据集 %1？其中 %2 个读数尚未导出，将会丢失。</translation>
    </message>
    <message>
        <source>Delete all %1 rows of the All table? They have not been exported and will be lost.</source>
        <translation>删除全部表的所有 %1 行？它们尚未导出，将会丢失。</translation>
    </message>
    <message>
        <source>Close the program? %1 readings in %2 data sets and %3 rows of the All table have not been exported and will be lost.</source>
        <translation>关闭程序？%2 个数据集中的 %1 个读数和全部表的 %3 行尚未导出，将会丢失。</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>合格</translation>
    </message>
    <message>
        <source>HIGH</source>
        <translation>超上限</translation>
    </message>
    <message>
        <source>LOW</source>
        <translation>超下限</translation>
    </message>
    <message>
        <source>DCV</source>
        <translation>直流电压</translation>
    </message>
    <message>
        <source>ACV</source>
        <translation>交流电压</translation>
    </message>
    <message>
        <source>DCI</source>
        <translation>直流电流</translation>
    </message>
    <message>
        <source>ACI</source>
        <translation>交流电流</translation>
    </message>
    <message>
        <source>O2W</source>
        <translation>二线电阻</translation>
    </message>
    <message>
        <source>O4W</source>
        <translation>四线电阻</translation>
    </message>
    <message>
        <source>CAP</source>
        <translation>电容</translation>
    </message>
    <message>
        <source>Temp RTD</source>
        <translation>温度 RTD 两线</translation>
    </message>
    <message>
        <source>Temp FRTD</source>
        <translation>温度 RTD 四线</translation>
    </message>
    <message>
        <source>Temp THER</source>
        <translation>温度 热敏电阻两线</translation>
    </message>
    <message>
        <source>Temp FTH</source>
        <translation>温度 热敏电阻四线</translation>
    </message>
    <message>
        <source>Temp TC</source>
        <translation>温度 热电偶</translation>
    </message>
    <message>
        <source>Continuity</source>
        <translation>通断</translation>
    </message>
    <message>
        <source>Diode</source>
        <translation>二极管</translation>
    </message>
    <message>
        <source>Freq</source>
        <translation>频率</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>周期</translation>
    </message>
    <message>
        <source>Test Data</source>
        <translation>测试数据</translation>
    </message>
    <message>
        <source>Logging to %1</source>
        <translation>正在记录到 %1</translation>
    </message>
    <message>
        <source>Log not written</source>
        <translation>日志未写入</translation>
    </message>
    <message>
        <source>Toolbar1</source>
        <translation>工具栏1</translation>
    </message>
    <message>
        <source>Toolbar2</source>
        <translation>工具栏2</translation>
    </message>
    <message>
        <source>Chart</source>
        <translation>图表</translation>
    </message>
    <message>
        <source>LCD</source>
        <translation>显示屏</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>实时</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>断开(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>选项(&amp;O)</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>关闭(&amp;L)</translation>
    </message>
    <message>
        <source>D&amp;ocumentation</source>
        <translation>文档(&amp;O)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>打印</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Export the records to a file</source>
        <translation>将记录导出到文件</translation>
    </message>
    <message>
        <source>Export the chart to a picture</source>
        <translation>将图表导出为图片</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Math</source>
        <translation>数学运算</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>窗口</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手动</translation>
    </message>
    <message>
        <source>Data is empty.</source>
        <translation>数据为空。</translation>
    </message>
    <message>
        <source>Export the records to a file.</source>
        <translation>将记录导出到文件。</translation>
    </message>
    <message>
        <source>Export the chart to a picture.</source>
        <translation>将图表导出为图片。</translation>
    </message>
    <message>
        <source>The records is exported successfully.</source>
        <translation>记录导出成功。</translation>
    </message>
    <message>
        <source>The records is exported failed.</source>
        <translation>记录导出失败。</translation>
    </message>
    <message>
        <source>The chart is exported successfully.</source>
        <translation>图表导出成功。</translation>
    </message>
    <message>
        <source>The chart is exported failed.</source>
        <translation>图表导出失败。</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>量程</translation>
    </message>
    <message>
        <source>Probe
Setting</source>
        <translation>探头
设置</translation>
    </message>
    <message>
        <source>Beeper</source>
        <translation>蜂鸣器</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>阈值</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>速率</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>慢</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>快</translation>
    </message>
    <message>
        <source>Input Z</source>
        <translation>输入阻抗</translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation>端子</translation>
    </message>
    <message>
        <source>200mA</source>
        <translation>200mA</translation>
    </message>
    <message>
        <source>Relative</source>
        <translation>相对值</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Changes will take effect when you restart application.</source>
        <translation>更改将在重新启动程序后生效。</translation>
    </message>
    <message>
        <source>Failed to connect.</source>
        <translation>连接失败。</translation>
    </message>
    <message>
        <source>The records are being exported. Wait until the export has finished, or cancel it.</source>
        <translation>正在导出记录。请等待导出完成，或取消导出。</translation>
    </message>
    <message>
        <source>The export was cancelled because the records were deleted while they were being exported. %1 was not changed.</source>
        <translation>导出已取消，因为记录在导出过程中被删除。%1 未被更改。</translation>
    </message>
    <message>
        <source>Exporting the records to %1…</source>
        <translation>正在将记录导出到 %1…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Saving %1…</source>
        <translation>正在保存 %1…</translation>
    </message>
    <message>
        <source>Exporting the records to %1: %2 of %3 rows…</source>
        <translation>正在将记录导出到 %1：第 %2 行，共 %3 行…</translation>
    </message>
    <message>
        <source>The records are being exported. Close the program and cancel the export?</source>
        <translation>正在导出记录。关闭程序并取消导出吗？</translation>
    </message>
    <message>
        <source>The chart is being exported. Wait until it has been written.</source>
        <translation>正在导出图表。请等待写入完成。</translation>
    </message>
    <message>
        <source>Exporting the chart to %1…</source>
        <translation>正在将图表导出到 %1…</translation>
    </message>
    <message>
        <source>Open &amp;log…</source>
        <translation>打开日志(&amp;L)…</translation>
    </message>
    <message>
        <source>Open a reading log to look at a past run</source>
        <translation>打开读数日志，查看以往的测量</translation>
    </message>
</context>
<context>
    <name>dlgMath</name>
    <message>
        <source>Count</source>
        <translation>计数</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>平均值</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Std. deviation</source>
        <translation>标准差</translation>
    </message>
    <message>
        <source>Failures</source>
        <translation>超限次数</translation>
    </message>
    <message>
        <source>Math</source>
        <translation>数学运算</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>统计</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Limit</source>
        <translation>极限</translation>
    </message>
    <message>
        <source>Upper</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>dB</source>
        <translation>dB</translation>
    </message>
    <message>
        <source>Resistance</source>
        <translation>参考电阻</translation>
    </message>
    <message>
        <source>dB Rel</source>
        <translation>dB 参考</translation>
    </message>
    <message>
        <source>Relative</source>
        <translation>相对值</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数值</translation>
    </message>
    <message>
        <source>dBm</source>
        <translation>dBm</translation>
    </message>
</context>
<context>
    <name>LinkHealth</name>
    <message>
        <source>Meter not answering</source>
        <translation>仪表无响应</translation>
    </message>
    <message>
        <source>Meter not answering since %1</source>
        <translation>仪表自 %1 起无响应</translation>
    </message>
    <message>
        <source>Waiting for the first reading</source>
        <translation>等待第一个读数</translation>
    </message>
    <message>
        <source>Last reading at %1</source>
        <translation>最后读数时间 %1</translation>
    </message>
</context>
<context>
    <name>LinkReconnect</name>
    <message>
        <source>Connection lost at %1; reconnecting, attempt %2 at %3</source>
        <translation>连接于 %1 断开；正在重新连接，第 %2 次尝试于 %3</translation>
    </message>
</context>
<context>
    <name>ContinuousLog</name>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>The reading log cannot be written: no file is chosen. Readings are still recorded in the tables.</source>
        <translation>无法写入读数日志：未选择文件。读数仍记录在表格中。</translation>
    </message>
    <message>
        <source>The reading log %1 cannot be written (%2). Readings are still recorded in the tables.</source>
        <translation>无法写入读数日志 %1（%2）。读数仍记录在表格中。</translation>
    </message>
</context>
<context>
    <name>AllRecord</name>
    <message>
        <source>gap %1 s</source>
        <translation>间断 %1 秒</translation>
    </message>
</context>
<context>
    <name>MeterConnection</name>
    <message>
        <source>Connecting to %1…</source>
        <translation>正在连接 %1…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>VISAUSB</name>
    <message>
        <source>No USB instrument was found.</source>
        <translation>未找到 USB 仪器。</translation>
    </message>
    <message>
        <source>The USB instrument %1 is not connected.</source>
        <translation>USB 仪器 %1 未连接。</translation>
    </message>
</context>
<context>
    <name>VISALan</name>
    <message>
        <source>The host name %1 does not resolve.</source>
        <translation>无法解析主机名 %1。</translation>
    </message>
</context>
<context>
    <name>TablePrinter</name>
    <message>
        <source>Preparing %1 rows for printing…</source>
        <translation>正在准备打印 %1 行…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>LogOpener</name>
    <message>
        <source>Open a reading log</source>
        <translation>打开读数日志</translation>
    </message>
    <message>
        <source>Reading log (*.csv);;All files (*)</source>
        <translation>读数日志 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Disconnect from the meter before opening a log: its readings would mix with those of the log.</source>
        <translation>请先断开与仪表的连接再打开日志：否则仪表的读数会与日志中的读数混在一起。</translation>
    </message>
    <message>
        <source>The log takes the place of the current record: %1 readings in %2 data sets and %3 rows of the All table. Export them first if you need them. Open the log?</source>
        <translation>日志将取代当前记录：%2 个数据集中的 %1 个读数，以及全部表中的 %3 行。如需保留，请先导出。是否打开日志？</translation>
    </message>
    <message>
        <source>Reading the log…</source>
        <translation>正在读取日志…</translation>
    </message>
    <message>
        <source>Filling the tables…</source>
        <translation>正在填充表格…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The log %1 cannot be read: %2</source>
        <translation>无法读取日志 %1：%2</translation>
    </message>
    <message>
        <source>The log %1 is empty.</source>
        <translation>日志 %1 是空的。</translation>
    </message>
    <message>
        <source>The log %1 holds no readings.</source>
        <translation>日志 %1 中没有读数。</translation>
    </message>
    <message>
        <source>Opening the log was cancelled; the tables are empty.</source>
        <translation>已取消打开日志；表格为空。</translation>
    </message>
    <message>
        <source>Lines of the log that could not be read were left out: %1, the first of them line %2.</source>
        <translation>日志中无法读取的行已被略去：共 %1 行，第一行为第 %2 行。</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>它不是普通文件。</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>文件不存在。</translation>
    </message>
</context>
<context>
    <name>TrafficConsole</name>
    <message>
        <source>Traffic</source>
        <translation>通信记录</translation>
    </message>
    <message>
        <source>Save the traffic to a text file</source>
        <translation>将通信记录保存为文本文件</translation>
    </message>
    <message>
        <source>Text file (*.txt)</source>
        <translation>文本文件 (*.txt)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>保存…</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 毫秒</translation>
    </message>
    <message>
        <source>not sent: %1</source>
        <translation>未发送：%1</translation>
    </message>
    <message>
        <source>not understood</source>
        <translation>无法识别</translation>
    </message>
    <message>
        <source>no reply (time-out after %1)</source>
        <translation>无应答（%1 后超时）</translation>
    </message>
    <message>
        <source>… %1 lines left out: the meter talked faster than they could be kept</source>
        <translation>… 略去 %1 行：仪表通信速度超过了记录速度</translation>
    </message>
    <message>
        <source>The traffic could not be saved.</source>
        <translation>无法保存通信记录。</translation>
    </message>
</context>
<context>
    <name>StatisticsDock</name>
    <message>
        <source>Statistics</source>
        <translation>统计</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>数量</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>平均值</translation>
    </message>
    <message>
        <source>Std. deviation</source>
        <translation>标准差</translation>
    </message>
    <message>
        <source>Peak to peak</source>
        <translation>峰峰值</translation>
    </message>
    <message>
        <source>Readings/s</source>
        <translation>读数/秒</translation>
    </message>
    <message>
        <source>First</source>
        <translation>首个</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>最后</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>(+%1 without value)</source>
        <translation>（另有 %1 个无数值）</translation>
    </message>
    <message>
        <source>No data set</source>
        <translation>无数据集</translation>
    </message>
    <message>
        <source>%1, readings %2 to %3</source>
        <translation>%1，第 %2 至 %3 个读数</translation>
    </message>
</context>
<context>
    <name>LimitAlarms</name>
    <message>
        <source>above %1 %2</source>
        <translation>高于 %1 %2</translation>
    </message>
    <message>
        <source>below %1 %2</source>
        <translation>低于 %1 %2</translation>
    </message>
    <message>
        <source>Alarm: %1 %2 %3 %4</source>
        <translation>报警：%1 %2 %3 %4</translation>
    </message>
    <message>
        <source>Back inside: %1</source>
        <translation>已恢复正常：%1</translation>
    </message>
</context>
<context>
    <name>ValueRangeDialog</name>
    <message>
        <source>Value axis range</source>
        <translation>数值轴范围</translation>
    </message>
    <message>
        <source>Highest:</source>
        <translation>最高：</translation>
    </message>
    <message>
        <source>Lowest:</source>
        <translation>最低：</translation>
    </message>
    <message>
        <source>Enter two numbers, the lowest below the highest.</source>
        <translation>请输入两个数，最低值小于最高值。</translation>
    </message>
    <message>
        <source>The logarithmic value axis needs a lowest value above zero.</source>
        <translation>对数数值轴需要大于零的最低值。</translation>
    </message>
</context>
</TS>
