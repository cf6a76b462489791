<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa_IR" sourcelanguage="en">
<context>
    <name>Win</name>
    <message>
        <source>Note at %1</source>
        <translation>یادداشت در %1</translation>
    </message>
    <message>
        <source>Export Notes</source>
        <translation>ذخیره یادداشت‌ها</translation>
    </message>
    <message>
        <source>Web Page (*.html)</source>
        <translation>صفحه وب (*.html)</translation>
    </message>
    <message>
        <source>Notes Export Failed.</source>
        <translation>ذخیره یادداشت‌ها در این فایل انجام نشد.</translation>
    </message>
    <message>
        <source>Note Not Saved.</source>
        <translation>یادداشت ذخیره نشد. متن آن در ویرایشگر مانده است تا دوباره ذخیره یا کپی شود.</translation>
    </message>
    <message>
        <source>Other Version Notes.</source>
        <translation>این کتابخانه را نسخه دیگری از برنامه ساخته است و جایی برای نگه داشتن یادداشت‌ها ندارد؛ یادداشتی که اینجا نوشته شود با بستن برنامه از بین می‌رود، پس یادداشت نوشته نمی‌شود.</translation>
    </message>
    <message>
        <source>Other Version Courses.</source>
        <translation>این کتابخانه را نسخه دیگری از برنامه ساخته است و جایی برای نگه داشتن اطلاعات دسترسی دوره‌های تازه ندارد؛ دوره‌ای که اینجا افزوده شود پس از بستن برنامه باز نمی‌شود، پس دوره افزوده نمی‌شود.</translation>
    </message>
    <message>
        <source>Course Exists.</source>
        <translation>این دوره قبلا به برنامه اضافه شده است. آیا اطلاعات آن جایگزین شود؟</translation>
    </message>
    <message>
        <source>Replace Course</source>
        <translation>جایگزینی دوره</translation>
    </message>
    <message>
        <source>Course Add Failed.</source>
        <translation>افزودن دوره انجام نشد.</translation>
    </message>
    <message>
        <source>Course Missing.</source>
        <translation>این دوره دیگر در کتابخانه نیست.</translation>
    </message>
    <message>
        <source>DB %1 Error.</source>
        <translation>خطای %1 هنگام دسترسی به پایگاه داده روی داد. لطفا برنامه را ریست کنید.</translation>
    </message>
    <message>
        <source>Exam Active.</source>
        <translation>آزمون پایان نیافته است.</translation>
    </message>
    <message>
        <source>Rate Computation.</source>
        <translation>افزایش سرعت پخش متناسب با میزان آن باعث افزایش بار پردازشی شده و در دستگاه هایی با پردازنده ضعیف میتواند باعث وقفه در پخش گردد.</translation>
    </message>
    <message>
        <source>Reset APP</source>
        <translation>ریست برنامه</translation>
    </message>
    <message>
        <source>Understand</source>
        <translation>متوجه شدم</translation>
    </message>
    <message>
        <source>Load Captions</source>
        <translation>افزودن زیرنویس</translation>
    </message>
    <message>
        <source>Captions (*.vtt *.srt)</source>
        <translation>زیرنویس (*.vtt *.srt)</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>فاصله</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>پخش یا مکث</translation>
    </message>
    <message>
        <source>Ten seconds back or ahead</source>
        <translation>ده ثانیه عقب یا جلو</translation>
    </message>
    <message>
        <source>Volume up or down</source>
        <translation>بلندتر یا آهسته‌تر کردن صدا</translation>
    </message>
    <message>
        <source>Slower or faster</source>
        <translation>کندتر یا تندتر</translation>
    </message>
    <message>
        <source>Repeat a passage: its start, its end, stop</source>
        <translation>تکرار یک بخش: آغاز، پایان، توقف</translation>
    </message>
    <message>
        <source>Add a note at this moment</source>
        <translation>افزودن یادداشت در این لحظه</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>تمام صفحه</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Leave full screen, stop repeating, close a dialog</source>
        <translation>خروج از تمام صفحه، توقف تکرار، بستن پنجره</translation>
    </message>
    <message>
        <source>The next control; Shift+Tab the one before</source>
        <translation>رفتن به کنترل بعدی؛ Shift+Tab کنترل قبلی</translation>
    </message>
    <message>
        <source>This list</source>
        <translation>همین فهرست</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>بستن</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>میانبرهای صفحه‌کلید</translation>
    </message>
    <message>
        <source>Captions on or off</source>
        <translation>نمایش یا پنهان کردن زیرنویس</translation>
    </message>
    <message>
        <source>The other interface language</source>
        <translation>زبان دیگر رابط کاربری</translation>
    </message>
</context>
<context>
    <name>WDialog</name>
    <message>
        <source>Close</source>
        <translation>بستن</translation>
    </message>
</context>
<context>
    <name>SCourses</name>
    <message>
        <source>Course Packages</source>
        <translation>بسته‌های دوره</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>همهٔ فایل‌ها</translation>
    </message>
    <message>
        <source>Add Course</source>
        <translation>افزودن دوره</translation>
    </message>
    <message>
        <source>Courses Empty.</source>
        <translation>هنوز دوره‌ای در برنامه ثبت نشده است.</translation>
    </message>
    <message>
        <source>Courses List</source>
        <translation>لیست دورهها</translation>
    </message>
    <message>
        <source>Scheduled Downloads</source>
        <translation>لیست دانلود شبانه</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>تنظیمات برنامه</translation>
    </message>
</context>
<context>
    <name>WCourse</name>
    <message>
        <source>%1% done</source>
        <translation>%1% انجام شده</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Change Storage Location</source>
        <translation>تغییر محل ذخیرهسازی</translation>
    </message>
    <message>
        <source>Choose New Location</source>
        <translation>انتخاب آدرس جدید</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>کپی</translation>
    </message>
    <message>
        <source>Delete %1 Course?</source>
        <translation>حذف دوره باعث حذف فایلهای آن نخواهد شد. آیا از حذف %1 اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Delete %1 Course and its notes?</source>
        <translation>یادداشت‌های دوره هم با آن حذف می‌شوند، اما فایلهای آن حذف نخواهند شد. آیا از حذف %1 اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Delete %1 Files?</source>
        <translation>آیا از حذف فایلهای %1 اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Delete Course</source>
        <translation>حذف دوره</translation>
    </message>
    <message>
        <source>Delete Files</source>
        <translation>حذف فایلها</translation>
    </message>
    <message>
        <source>Download Page</source>
        <translation>صفحه دانلود ویدیوها</translation>
    </message>
    <message>
        <source>Reset %1 Progress?</source>
        <translation>آیا از پاک کردن پیشرفت %1 اطمینان دارید؟ آزمونهای قبول شده باقی میمانند.</translation>
    </message>
    <message>
        <source>Reset Progress</source>
        <translation>پاک کردن پیشرفت</translation>
    </message>
    <message>
        <source>Show Storage Location</source>
        <translation>نمایش محل ذخیرهسازی</translation>
    </message>
    <message>
        <source>Support Page</source>
        <translation>صفحه پشتیبانی دوره</translation>
    </message>
    <message>
        <source>, </source>
        <translation>، </translation>
    </message>
</context>
<context>
    <name>WPane</name>
    <message>
        <source>Back to Courses</source>
        <translation>بازگشت به لیست دورهها</translation>
    </message>
</context>
<context>
    <name>WSPane</name>
    <message>
        <source>Close Search</source>
        <translation>بستن جستجو</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>جستجو</translation>
    </message>
</context>
<context>
    <name>WMedia</name>
    <message>
        <source>Add to Download List</source>
        <translation>افزودن به لیست دانلود</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Delete %1 File?</source>
        <translation>آیا از حذف فایل %1 اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>حذف فایل</translation>
    </message>
    <message>
        <source>Load Captions...</source>
        <translation>افزودن زیرنویس...</translation>
    </message>
</context>
<context>
    <name>Instance</name>
    <message>
        <source>Instance Unreachable.</source>
        <translation>برنامه هم‌اکنون روی همین کتابخانه باز است، اما به این درخواست پاسخ نمی‌دهد. از پنجره باز برنامه استفاده کنید، یا آن را ببندید و دوباره امتحان کنید.</translation>
    </message>
</context>
<context>
    <name>WHead</name>
    <message>
        <source>Always on Top</source>
        <translation>نمایش روی پنجرههای دیگر</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>خروج از برنامه</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>تمام صفحه</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>بزرگ کردن پنجره</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>کوچک کردن پنجره</translation>
    </message>
    <message>
        <source>Normalize</source>
        <translation>عادی کردن پنجره</translation>
    </message>
</context>
<context>
    <name>WMain</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>باز و بسته کردن سایدبار</translation>
    </message>
    <message>
        <source>No Sound Output.</source>
        <translation>خروجی صدا در دسترس نیست؛ ویدیو بی صدا پخش میشود.</translation>
    </message>
</context>
<context>
    <name>WFoot</name>
    <message>
        <source>Add Note</source>
        <translation>افزودن یادداشت</translation>
    </message>
    <message>
        <source>Open Sidebar</source>
        <translation>باز کردن سایدبار</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>پخش/توقف</translation>
    </message>
    <message>
        <source>Repeat: Set Start</source>
        <translation>تکرار: تعیین آغاز بخش</translation>
    </message>
    <message>
        <source>Repeat: Set End</source>
        <translation>تکرار: تعیین پایان بخش</translation>
    </message>
    <message>
        <source>Stop Repeating</source>
        <translation>توقف تکرار</translation>
    </message>
    <message>
        <source>Captions (C)</source>
        <translation>زیرنویس (C)</translation>
    </message>
    <message>
        <source>Seek</source>
        <translation>موقعیت پخش</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 از %2</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>مکث</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>پخش</translation>
    </message>
</context>
<context>
    <name>WGain</name>
    <message>
        <source>Mute/Unmute</source>
        <translation>قطع صدا</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>بلندی صدا</translation>
    </message>
</context>
<context>
    <name>MLoad</name>
    <message>
        <source>Network Help</source>
        <translation>راهنمای مشکلات شبکه</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Error %1 while downloading from %2</source>
        <translation>خطای %1 در دانلود از %2</translation>
    </message>
</context>
<context>
    <name>MExam</name>
    <message>
        <source>End Exam</source>
        <translation>پایان آزمون</translation>
    </message>
    <message>
        <source>Start Exam</source>
        <translation>شروع آزمون</translation>
    </message>
    <message>
        <source>%1 of %2 Correct, Mark Not Reached.</source>
        <translation>پاسخ صحیح به %1 از %2 سوال، حداقل نمره کسب نشد.</translation>
    </message>
    <message>
        <source>%1 of %2 Correct, Mark Reached.</source>
        <translation>پاسخ صحیح به %1 از %2 سوال، حداقل نمره کسب شد.</translation>
    </message>
    <message numerus="yes">
        <source>%n Days</source>
        <translation>
            <numerusform>%n روز</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Hours</source>
        <translation>
            <numerusform>%n ساعت</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Minutes</source>
        <translation>
            <numerusform>%n دقیقه</numerusform>
        </translation>
    </message>
    <message>
        <source>Exam Time Over.</source>
        <translation>زمان آزمون پایان یافت.</translation>
    </message>
    <message numerus="yes">
        <source>Exam Time: %n Minutes</source>
        <translation>
            <numerusform>مدت آزمون: %n دقیقه</numerusform>
        </translation>
    </message>
    <message>
        <source>Minimum Mark: %1</source>
        <translation>حداقل درصد صحیح: %1</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>گذرانده شده</translation>
    </message>
    <message>
        <source>Prerequisite of Later Items</source>
        <translation>پیش نیاز مطالب بعدی</translation>
    </message>
    <message>
        <source>Retake After: %1</source>
        <translation>شرکت مجدد: %1</translation>
    </message>
    <message>
        <source>Retake In: %1</source>
        <translation>شرکت مجدد در آزمون پس از: %1</translation>
    </message>
    <message>
        <source>Server Unreachable.</source>
        <translation>ارتباط با سرور برقرار نشد.</translation>
    </message>
</context>
<context>
    <name>SDownloads</name>
    <message>
        <source>Download List</source>
        <translation>لیست دانلود شبانه</translation>
    </message>
    <message>
        <source>Downloads Empty.</source>
        <translation>&lt;div style=&quot;margin-bottom: 2px&quot;&gt;&lt;b&gt;فایلی به لیست دانلود اضافه نشده است.&lt;/b&gt;&lt;br&gt;&lt;div&gt;برای افزودن فایل به لیست دانلود، بر روی آن کلیک راست کرده و گزینه افزودن به لیست دانلود را انتخاب کنید.&lt;/div&gt;&lt;/div&gt;</translation>
    </message>
    <message>
        <source>Downloads Help</source>
        <translation>راهنمای دانلود شبانه</translation>
    </message>
    <message>
        <source>Downloads Off.</source>
        <translation>&lt;div style=&quot;margin-bottom: 2px&quot;&gt;&lt;b&gt;دانلود شبانه غیرفعال است.&lt;/b&gt;&lt;br&gt;&lt;div&gt;برای فعال کردن دانلود شبانه در تنظیمات برنامه زمان شروع و پایان دانلود را تعیین نمایید.&lt;/div&gt;&lt;/div&gt;</translation>
    </message>
    <message>
        <source>Pause/Download</source>
        <translation>توقف/ادامه دانلود</translation>
    </message>
    <message>
        <source>Reset Errors</source>
        <translation>ریست خطاها</translation>
    </message>
</context>
<context>
    <name>WDownload</name>
    <message>
        <source>DL Expired.</source>
        <translation>دانلود این حساب محدود شده است. برای اطلاعات بیشتر با پشتیبانی تماس بگیرید.</translation>
    </message>
    <message>
        <source>DL Limited.</source>
        <translation>دسترسی به این مطلب به یکی از دلایل پشت سر نگذاشتن آزمون پیش نیاز، عدم پرداخت اقساط یا ... ممکن نیست. برای اطلاعات بیشتر با پشتیبانی تماس بگیرید.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف دانلود</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>خطای %1 حین باز کردن فایل روی داد.</translation>
    </message>
    <message>
        <source>File Space.</source>
        <translation>فضای دیسک برای ذخیره فایل کافی نبود.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>خطای %1 حین نوشتن فایل روی داد.</translation>
    </message>
</context>
<context>
    <name>SSettings</name>
    <message>
        <source>Pause While Typing a Note</source>
        <translation>توقف پخش هنگام نوشتن یادداشت</translation>
    </message>
    <message>
        <source>Captions in Notes Export</source>
        <translation>زیرنویس لحظهٔ هر یادداشت در خروجی یادداشت‌ها</translation>
    </message>
    <message>
        <source>Audio Settings</source>
        <translation>تنظیمات صدا</translation>
    </message>
    <message>
        <source>Buffer</source>
        <translation>بافر</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Continue Playback</source>
        <translation>ادامه پخش از زمان قبلی</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>خروجی</translation>
    </message>
    <message>
        <source>Dl Warn.</source>
        <translation>طی مدت تعیین شده برنامه باید باز باشد.</translation>
    </message>
    <message>
        <source>Download Low Complexity File</source>
        <translation>دانلود فایل با کیفیت و پیچیدگی پایین</translation>
    </message>
    <message>
        <source>From</source>
        <translation>از ساعت</translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>تنظیمات کلی</translation>
    </message>
    <message>
        <source>Gpu Warn.</source>
        <translation>در صورت بروز مشکل، پس از بستن و اجرای مجدد برنامه این گزینه را غیرفعال نمایید.</translation>
    </message>
    <message>
        <source>High</source>
        <translation>بالا</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>پایین</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>متوسط</translation>
    </message>
    <message>
        <source>Mono Audio</source>
        <translation>پخش صدای مونو</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>تنظیمات شبکه</translation>
    </message>
    <message>
        <source>Night Download</source>
        <translation>دانلود شبانه</translation>
    </message>
    <message>
        <source>Pause on Focus Lost</source>
        <translation>توقف پخش هنگام غیرفعال شدن پنجره</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>کیفیت</translation>
    </message>
    <message>
        <source>Render Video Using GPU</source>
        <translation>پردازش تصاویر توسط پردازنده گرافیکی</translation>
    </message>
    <message>
        <source>Reset Database</source>
        <translation>ریست برنامه</translation>
    </message>
    <message>
        <source>Reset Database?</source>
        <translation>ریست برنامه باعث حذف کلیه دوره های ثبت شده میشود ولی فایل ها حذف نمیشوند. آیا از ریست برنامه اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Sample Rate</source>
        <translation>سمپل ریت</translation>
    </message>
    <message>
        <source>Sample Type</source>
        <translation>سمپل تایپ</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>تنظیمات برنامه</translation>
    </message>
    <message>
        <source>Settings Help</source>
        <translation>راهنمای تنظیمات</translation>
    </message>
    <message>
        <source>Till</source>
        <translation>تا ساعت</translation>
    </message>
    <message>
        <source>Video Settings</source>
        <translation>تنظیمات تصویر</translation>
    </message>
    <message>
        <source>Interface Language</source>
        <translation>زبان برنامه</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>خودکار</translation>
    </message>
    <message>
        <source>Caption Encoding</source>
        <translation>کدگذاری زیرنویس</translation>
    </message>
</context>
<context>
    <name>MError</name>
    <message>
        <source>App Aduio %1.</source>
        <translation>خطای %1. در پخش صدا روی داد.</translation>
    </message>
    <message>
        <source>App DL</source>
        <translation>دانلود نسخه جدید</translation>
    </message>
    <message>
        <source>App Exam.</source>
        <translation>شما آزمون پیش نیاز این بخش را نگذرانده اید.</translation>
    </message>
    <message>
        <source>App Net %1.</source>
        <translation>خطای شبکه %1 هنگام اتصال به سرور روی داد.</translation>
    </message>
    <message>
        <source>App Play %1.</source>
        <translation>خطای %1 حین پخش فایل روی داد.</translation>
    </message>
    <message>
        <source>App UpNew.</source>
        <translation>نسخه جدیدی از برنامه در دسترس است.</translation>
    </message>
    <message>
        <source>App UpReq.</source>
        <translation>این نسخه از برنامه دیگر پشتیبانی نمیشود، لطفا نسخه جدید را دانلود و نصب کنید.</translation>
    </message>
    <message>
        <source>DL Expired.</source>
        <translation>دانلود این حساب محدود شده است. برای اطلاعات بیشتر با پشتیبانی تماس بگیرید.</translation>
    </message>
    <message>
        <source>DL Incomplete.</source>
        <translation>این فایل هنوز کاملا آپلود نشده است.</translation>
    </message>
    <message>
        <source>DL Limited.</source>
        <translation>دسترسی به این مطلب به یکی از دلایل پشت سر نگذاشتن آزمون پیش نیاز، عدم پرداخت اقساط یا ... ممکن نیست. برای اطلاعات بیشتر با پشتیبانی تماس بگیرید.</translation>
    </message>
    <message>
        <source>DL Unknown.</source>
        <translation>این فایل آپلود نشده یا توسط ناشر از سرور حذف گشته است.</translation>
    </message>
    <message>
        <source>DL UpReq.</source>
        <translation>پخش این فایل به نسخه جدیدتری از برنامه نیاز دارد.</translation>
    </message>
    <message>
        <source>Err Help</source>
        <translation>راهنمای این خطا</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>خطای %1 هنگام باز کردن فایل روی داد.</translation>
    </message>
    <message>
        <source>File Read %1.</source>
        <translation>خطای %1 هنگام خواندن فایل روی داد.</translation>
    </message>
    <message>
        <source>File Space %1 &lt; %2.</source>
        <translation>در درایو %1 حداقل %2 مگابایت فضا خالی کنید.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>خطای %1 هنگام نوشتن فایل روی داد.</translation>
    </message>
    <message>
        <source>Go to Exam</source>
        <translation>رفتن به آزمون</translation>
    </message>
    <message>
        <source>Net Help</source>
        <translation>راهنمای خطاهای شبکه</translation>
    </message>
    <message>
        <source>Redownload</source>
        <translation>دانلود مجدد</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>تلاش مجدد</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>پشتیبانی دوره</translation>
    </message>
    <message>
        <source>Unknown Error %1-%2.</source>
        <translation>خطای نامشخص %1-%2 روی داد.</translation>
    </message>
</context>
<context>
    <name>CoursePackage</name>
    <message>
        <source>Package No File.</source>
        <translation>فایل course.json در این پوشه پیدا نشد.</translation>
    </message>
    <message>
        <source>Package Not JSON.</source>
        <translation>فایل course.json معتبر نیست.</translation>
    </message>
    <message>
        <source>Package Bad Key.</source>
        <translation>شناسه‌های دوره در course.json معتبر نیستند.</translation>
    </message>
    <message>
        <source>Package Bad Field.</source>
        <translation>اطلاعات دوره در course.json ناقص یا نادرست است.</translation>
    </message>
    <message>
        <source>Package Too Large.</source>
        <translation>فایل course.json بیش از حد بزرگ است.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
</context>
<context>
    <name>PackageImport</name>
    <message>
        <source>Course Add Cancelled.</source>
        <translation>افزودن دوره لغو شد؛ چیزی به کتابخانه اضافه نشد.</translation>
    </message>
    <message>
        <source>Package Unreadable.</source>
        <translation>فایل بستهٔ دوره خوانده نشد: ناقص یا خراب است، یا بستهٔ دوره نیست.</translation>
    </message>
    <message>
        <source>Package Unsafe Entry.</source>
        <translation>این بسته فایلی دارد که بیرون از پوشهٔ دوره نوشته می‌شود یا پیوند یا دستگاه است؛ بسته پذیرفته نشد.</translation>
    </message>
    <message>
        <source>Package No Course.</source>
        <translation>بستهٔ دوره معتبر نیست.</translation>
    </message>
    <message>
        <source>Package Needs More Space.</source>
        <translation>فضای خالی دیسک برای باز کردن این بسته کافی نیست.</translation>
    </message>
    <message>
        <source>Library Not Writable.</source>
        <translation>پوشهٔ کتابخانهٔ دوره‌ها قابل نوشتن نیست.</translation>
    </message>
    <message>
        <source>Package Write Failed.</source>
        <translation>نوشتن فایل‌های دوره روی دیسک ناموفق بود؛ چیزی به کتابخانه اضافه نشد.</translation>
    </message>
</context>
<context>
    <name>WUnpack</name>
    <message>
        <source>Unpacking Course</source>
        <translation>در حال باز کردن بستهٔ دوره</translation>
    </message>
    <message>
        <source>%1 MB of %2 MB</source>
        <translation>%1 مگابایت از %2 مگابایت</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
</context>
<context>
    <name>WSide</name>
    <message>
        <source>Notes</source>
        <translation>یادداشت‌ها</translation>
    </message>
    <message>
        <source>Transcript</source>
        <translation>متن درس</translation>
    </message>
</context>
<context>
    <name>WSlider</name>
    <message>
        <source>Bookmark</source>
        <translation>نشانک</translation>
    </message>
</context>
<context>
    <name>WNoteEdit</name>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Enter saves, Escape cancels.</source>
        <translation>ذخیره با Enter، انصراف با Escape</translation>
    </message>
</context>
<context>
    <name>WNoteRow</name>
    <message>
        <source>Bookmark</source>
        <translation>نشانک</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>ویرایش یادداشت</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>حذف یادداشت</translation>
    </message>
</context>
<context>
    <name>WNotes</name>
    <message>
        <source>Notes</source>
        <translation>یادداشت‌ها</translation>
    </message>
    <message>
        <source>Back to Contents</source>
        <translation>بازگشت به فهرست دوره</translation>
    </message>
    <message>
        <source>Export Notes</source>
        <translation>ذخیره یادداشت‌ها</translation>
    </message>
    <message>
        <source>Notes Empty.</source>
        <translation>هنوز یادداشتی برای این دوره ننوشته‌اید. هنگام پخش درس، با دکمه افزودن یادداشت یا کلید N در همان لحظه یادداشت بنویسید.</translation>
    </message>
    <message>
        <source>Removed items</source>
        <translation>موارد حذف‌شده</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>حذف یادداشت</translation>
    </message>
    <message>
        <source>Delete the note at %1?</source>
        <translation>آیا یادداشت لحظه %1 حذف شود؟</translation>
    </message>
</context>
<context>
    <name>NotesExport</name>
    <message>
        <source>Removed items</source>
        <translation>موارد حذف‌شده</translation>
    </message>
</context>
<context>
    <name>CaptionSession</name>
    <message>
        <source>Captions</source>
        <translation>زیرنویس</translation>
    </message>
    <message>
        <source>%1 (in the video)</source>
        <translation>%1 (درون ویدیو)</translation>
    </message>
    <message>
        <source>Captions Off</source>
        <translation>بدون زیرنویس</translation>
    </message>
    <message>
        <source>No Captions</source>
        <translation>این درس زیرنویس ندارد</translation>
    </message>
    <message>
        <source>Small Captions</source>
        <translation>زیرنویس کوچک</translation>
    </message>
    <message>
        <source>Medium Captions</source>
        <translation>زیرنویس متوسط</translation>
    </message>
    <message>
        <source>Large Captions</source>
        <translation>زیرنویس بزرگ</translation>
    </message>
</context>
<context>
    <name>MCaption</name>
    <message>
        <source>Captions Missing.</source>
        <translation>فایل زیرنویس پیدا نشد.</translation>
    </message>
    <message>
        <source>Captions Outside.</source>
        <translation>فایل زیرنویس بیرون از پوشهٔ دوره است و خوانده نشد.</translation>
    </message>
    <message>
        <source>Captions Too Large.</source>
        <translation>فایل زیرنویس بزرگ‌تر از ۱۰ مگابایت است و خوانده نشد.</translation>
    </message>
    <message>
        <source>Captions Empty.</source>
        <translation>فایل زیرنویس متنی ندارد.</translation>
    </message>
    <message>
        <source>Captions Unreadable.</source>
        <translation>فایل زیرنویس خوانده نشد.</translation>
    </message>
    <message>
        <source>Captions Loaded.</source>
        <translation>زیرنویس به درس افزوده شد.</translation>
    </message>
    <message>
        <source>Captions Not Saved.</source>
        <translation>فایل زیرنویس در پوشهٔ دوره ذخیره نشد.</translation>
    </message>
    <message>
        <source>No Captions for This Lesson.</source>
        <translation>این درس زیرنویس ندارد.</translation>
    </message>
</context>
<context>
    <name>STranscript</name>
    <message>
        <source>Transcript</source>
        <translation>متن درس</translation>
    </message>
    <message>
        <source>Back to Contents</source>
        <translation>بازگشت به فهرست دوره</translation>
    </message>
    <message>
        <source>No Transcript.</source>
        <translation>این درس زیرنویسی ندارد که متن آن اینجا بیاید.</translation>
    </message>
</context>
<context>
    <name>SCourse</name>
    <message>
        <source>In the Captions</source>
        <translation>در زیرنویس‌ها</translation>
    </message>
    <message>
        <source>%1 More Caption Lines</source>
        <translation>و %1 سطر دیگر در زیرنویس‌ها</translation>
    </message>
</context>
<context>
    <name>WCaptionHit</name>
    <message>
        <source>%1, at %2: %3</source>
        <translation>%1، در %2: %3</translation>
    </message>
</context>
<context>
    <name>WCueRow</name>
    <message>
        <source>Bookmark</source>
        <translation>نشانک</translation>
    </message>
</context>
<context>
    <name>WRate</name>
    <message>
        <source>Playback Rate</source>
        <translation>سرعت پخش</translation>
    </message>
</context>
<context>
    <name>WContent</name>
    <message>
        <source>Video lesson</source>
        <translation>درس ویدیویی</translation>
    </message>
    <message>
        <source>Audio lesson</source>
        <translation>درس صوتی</translation>
    </message>
    <message>
        <source>Text page</source>
        <translation>صفحهٔ متنی</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>آزمون</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>انجام شده</translation>
    </message>
    <message>
        <source>%1% watched</source>
        <translation>%1٪ دیده شده</translation>
    </message>
    <message>
        <source>, </source>
        <translation>، </translation>
    </message>
</context>
</TS>
